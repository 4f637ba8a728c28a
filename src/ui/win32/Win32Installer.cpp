/*
 * Runs the installer or an undo in Win32 windows once the common controls are set up.
 * RunWin32Installer builds the window model and its Win32 front end, claims the machine for the
 * run, and links the import run and its journal to the window. It then hands control to the
 * window's message loop.
 */
#include "ui/win32/Win32Installer.h"

#include <memory>

#include "app/ImportRun.h"
#include "app/RunJournal.h"
#include "app/RunUndo.h"
#include "app/StartupChecks.h"
#include "app/UFrmMain.h"
#include "platform/Machine.h"
#include "ui/win32/Win32Controls.h"
#include "ui/win32/Win32MainWindow.h"
#include "ui/win32/Win32UserInterface.h"

namespace xxj {
namespace {

void InitCommonControls() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&controls);
}

}  // namespace

std::optional<int> RunWin32Installer(Machine& machine) {
  InitCommonControls();
  Tfrmmain window;
  Win32UserInterface ui;
  if (!ui.Attach(window)) return std::nullopt;
  const std::unique_ptr<RunLock> claim = ClaimMachineForRun(machine, &ui);
  // Without the claim the program ends here with status 0, and the window is never shown.
  if (!claim) return 0;
  TImportRun run(machine, ui, window);
  TRunJournal journal(machine);
  run.SetKeeper(&journal);
  window.SetRun(&run);
  ui.MainWindow()->ShowAndRun();
  return 0;
}

int RunWin32Undo(Machine& machine, const std::string& run, bool force) {
  InitCommonControls();
  Win32UserInterface ui;
  return UndoWithBox(machine, &ui, run, force);
}

}  // namespace xxj
