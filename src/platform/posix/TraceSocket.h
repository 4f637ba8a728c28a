#pragma once
// The trace viewer's mailbox: a Unix datagram socket named "TTraceForm" in
// $XDG_RUNTIME_DIR (else /tmp). Each datagram is one trace line as UTF-16LE
// bytes. A listening viewer gets every line, in order: a sender whose
// viewer is behind waits for room rather than dropping a line. Lines sent
// while no viewer listens are lost, as trace lines are, and so are those of
// a viewer that read nothing for two seconds.

#include <optional>
#include <string>
#include <string_view>

namespace xxj {

// The socket's Unix path (UTF-8).
std::string TraceSocketPath();

// Whether a viewer listens on the socket now.
bool TraceViewerListens();

// Sends one line to the viewer, waiting while its socket is full but never
// longer than two seconds: false when none listens, or when it read nothing
// for that long, after which no line waits for that viewer again.
bool SendTraceLine(std::u16string_view line);

// The viewer's end: binds the socket for its lifetime and removes it after.
class TraceListener {
 public:
  // Raises Exception naming the path when the socket cannot be bound, among
  // others when another viewer already listens there. A socket file left by
  // a viewer that ended is replaced.
  TraceListener();
  ~TraceListener();
  TraceListener(const TraceListener&) = delete;
  TraceListener& operator=(const TraceListener&) = delete;

  // The next line; nullopt after timeoutMs (-1 waits for ever) or when a
  // signal interrupts the wait.
  std::optional<std::u16string> Receive(int timeoutMs);

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace xxj
