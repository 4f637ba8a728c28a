// On Windows the installer's windows are its own Win32 windows.
#include "ui/DesktopFrontEnd.h"

#include "ui/win32/Win32Installer.h"

namespace xxj {

std::optional<int> RunOnDesktop(Machine& machine, int& /*argc*/, char** /*argv*/,
                                const DesktopRequest& request) {
  if (request.undo) return RunWin32Undo(machine, request.undoRun, request.force);
  return RunWin32Installer(machine);
}

}  // namespace xxj
