#pragma once
// The installer's run on a Windows desktop, with the Win32 windows.

#include <optional>
#include <string>

namespace xxj {

class Machine;

// The whole program in windows: the running-host guard, the progress window
// and the run the window starts once it is shown, until the run ends or
// the user closes the window. Returns the exit status, 0; nullopt, having
// done nothing, when the window cannot be created (no desktop), so the run
// goes to the console.
std::optional<int> RunWin32Installer(Machine& machine);

// Undo of a kept run (empty: the last one), its outcome in a box of its
// own. Returns the undo's exit status.
int RunWin32Undo(Machine& machine, const std::string& run, bool force);

}  // namespace xxj
