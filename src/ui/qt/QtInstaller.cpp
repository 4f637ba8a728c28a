#include "ui/qt/QtInstaller.h"

#include <QApplication>
#include <QTimer>
#include <memory>

#include "app/ImportRun.h"
#include "app/RunJournal.h"
#include "app/RunUndo.h"
#include "app/StartupChecks.h"
#include "app/UFrmMain.h"
#include "platform/Machine.h"
#include "ui/qt/FontAliases.h"
#include "ui/qt/QtMainWindow.h"
#include "ui/qt/QtUserInterface.h"

namespace xxj {

int RunQtInstaller(Machine& machine, int& argc, char** argv) {
  // Without the alias the windows still open, in whatever font fontconfig
  // picks for 宋体.
  InstallFontAliases();
  QApplication application(argc, argv);
  QtUserInterface ui;
  const std::unique_ptr<RunLock> claim = ClaimMachineForRun(machine, &ui);
  if (!claim) return 0;
  Tfrmmain window;
  TImportRun run(machine, ui, window);
  TRunJournal journal(machine);
  run.SetKeeper(&journal);
  window.SetRun(&run);
  ui.Attach(window);
  QtMainWindow& mainWidget = *ui.MainWidget();
  mainWidget.show();
  // The run starts from the event loop, once the window is on the screen
  // and active.
  QTimer::singleShot(0, &mainWidget, [&mainWidget] { mainWidget.Run(); });
  QApplication::exec();
  return 0;
}

int RunQtUndo(Machine& machine, int& argc, char** argv, const std::string& run, bool force) {
  InstallFontAliases();
  QApplication application(argc, argv);
  QtUserInterface ui;
  return UndoWithBox(machine, &ui, run, force);
}

}  // namespace xxj
