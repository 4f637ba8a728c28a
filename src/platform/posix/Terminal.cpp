#include "platform/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>

namespace xxj {

std::ostream& TerminalOutput() {
  return std::cout;
}

bool StandardOutputIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

int TerminalColumns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

}  // namespace xxj
