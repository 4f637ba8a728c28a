/*
 * Console input and output: the standard streams, whether stdin and stdout are terminals, the
 * terminal width, and line reading. ReadHiddenLine switches terminal echo off around
 * ReadDescriptorLine, which reads one byte at a time. EnvironmentValue tells an unset variable
 * apart from an empty one.
 */
#include "platform/Terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace xxj {

std::ostream& TerminalOutput() {
  return std::cout;
}

std::ostream& TerminalErrorOutput() {
  return std::cerr;
}

bool StandardOutputIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

int TerminalColumns() {
  winsize size{};
  // 80 columns when stdout is not a terminal or reports width 0.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

bool StandardInputIsTerminal() {
  return isatty(STDIN_FILENO) == 1;
}

std::optional<std::string> ReadHiddenLine(const std::string& prompt) {
  if (!StandardInputIsTerminal()) return std::nullopt;
  // The prompt goes to stderr, so it still shows when stdout is redirected.
  std::cerr << prompt << std::flush;
  termios shown{};
  const bool hidden = tcgetattr(STDIN_FILENO, &shown) == 0;
  if (hidden) {
    termios quiet = shown;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still echoes the Enter key, so later output starts on a new line although the typed
    // characters stay hidden.
    quiet.c_lflag |= ECHONL;
    // TCSAFLUSH discards input typed before the prompt appeared.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::optional<std::string> line = ReadDescriptorLine(STDIN_FILENO);
  // The saved settings are restored whether or not a line was read.
  if (hidden) tcsetattr(STDIN_FILENO, TCSAFLUSH, &shown);
  return line;
}

std::optional<std::string> ReadDescriptorLine(int descriptor) {
  std::string line;
  bool any = false;
  for (char c = 0;;) {
    // One byte per read, so nothing after the newline is taken from the descriptor.
    const ssize_t got = read(descriptor, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    any = true;
    if (c == '\n') break;
    line += c;
  }
  // nullopt only when input ends before any byte. A bare "\n" gives an empty string.
  if (!any) return std::nullopt;
  // A CRLF line ending loses its '\r' as well.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> EnvironmentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace xxj
