#pragma once
// The terminal the program's standard output goes to, if any.

#include <ostream>

namespace xxj {

// Where the console front end writes its text, given as UTF-8: standard
// output as it is on Linux; on Windows a console gets the text as UTF-16 (the
// console's own characters, whatever its code page), and output redirected
// to a file or a pipe gets the UTF-8 bytes unchanged, lines ended by LF, as
// on Linux.
std::ostream& TerminalOutput();

// True when standard output is a terminal.
bool StandardOutputIsTerminal();
// Its width in columns; 80 when it does not say.
int TerminalColumns();

}  // namespace xxj
