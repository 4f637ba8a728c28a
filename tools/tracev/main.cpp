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
          "\n($XDG_RUNTIME_DIR/TTraceForm, else /tmp/TTraceForm). While it listens it\n"
          "gets every line in order: a run waits for it to catch up (at most two\n"
          "seconds a line). Lines sent while no viewer runs are lost.",
      "tracev");
  app.footer(
      "Exit status:\n"
      "  0  interrupted after listening\n"
      "  1  could not listen on the socket (the reason is told)\n"
      "  2  a wrong command line");
  if (const std::optional<int> status = xxj::ParseCommandLine(app, argc, argv)) return *status;
  // A signal ends the wait for the next line, so the socket is removed.
  std::signal(SIGINT, Stop);
  std::signal(SIGTERM, Stop);
  try {
    xxj::TraceListener listener;
    std::cerr << "tracev: listening on " << xxj::TraceSocketPath() << "\n";
    // Lines waiting are printed before the output is flushed: a flush per
    // line would keep a run waiting on the terminal.
    bool unflushed = false;
    while (!stopping) {
      const auto line = listener.Receive(unflushed ? 0 : -1);
      if (!line) {
        if (unflushed) std::cout.flush();
        unflushed = false;
        continue;
      }
      std::cout << xxj::Utf8FromUtf16(*line) << '\n';
      unflushed = true;
    }
    std::cout.flush();
  } catch (const xxj::Exception& e) {
    std::cerr << "tracev: " << xxj::Utf8FromGbk(e.Message()) << "\n";
    return 1;
  }
  return 0;
}
