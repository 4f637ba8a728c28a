#pragma once
// The terminal the program's standard output goes to, if any.

namespace xxj {

// True when standard output is a terminal.
bool StandardOutputIsTerminal();
// Its width in columns; 80 when it does not say.
int TerminalColumns();

}  // namespace xxj
