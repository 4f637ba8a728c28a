// tracev: watches the trace lines of a run. Listens on the trace socket and
// prints each line it receives as UTF-8 until interrupted.

#include <csignal>
#include <iostream>
#include <string>

#include "platform/posix/TraceSocket.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "ui/commandline/CommandLine.h"

namespace {

volatile std::sig_atomic_t stopping = 0;

void Stop(int) {
  stopping = 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "Prints the trace lines of the price installer as they arrive, one per line,\n"
      "until interrupted (Ctrl+C). It listens on the socket\n  " +
          xxj::TraceSocketPath() +
          "\n($XDG_RUNTIME_DIR/TTraceForm, else /tmp/TTraceForm). Lines sent while no\n"
          "viewer runs are lost.",
      "tracev");
  if (const std::optional<int> status = xxj::ParseCommandLine(app, argc, argv)) return *status;
  // A signal ends the wait for the next line, so the socket is removed.
  std::signal(SIGINT, Stop);
  std::signal(SIGTERM, Stop);
  try {
    xxj::TraceListener listener;
    std::cerr << "tracev: listening on " << xxj::TraceSocketPath() << "\n";
    while (!stopping) {
      const auto line = listener.Receive(-1);
      if (!line) continue;
      std::cout << xxj::Utf8FromUtf16(*line) << std::endl;
    }
  } catch (const xxj::Exception& e) {
    std::cerr << "tracev: " << xxj::Utf8FromGbk(e.Message()) << "\n";
    return 1;
  }
  return 0;
}
