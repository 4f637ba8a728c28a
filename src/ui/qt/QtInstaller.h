#pragma once
// The installer's run on a desktop, with the Qt windows.

#include <string>

namespace xxj {

class Machine;

// The whole program with the Qt front end: the running-host guard, the
// progress window, and the run the window starts once it is shown, until
// the run ends the application or the user closes the window. argc and argv
// are the program's, handed to QApplication; main has already refused any
// option it does not know. Returns the exit status, 0.
int RunQtInstaller(Machine& machine, int& argc, char** argv);

// Undo of a kept run (empty: the last one) on a desktop: its outcome in a
// box of its own. Returns the undo's exit status.
int RunQtUndo(Machine& machine, int& argc, char** argv, const std::string& run, bool force);

}  // namespace xxj
