#include "ui/qt/QtInstaller.h"

#include <QApplication>
#include <QTimer>

#include "app/UFrmMain.h"
#include "app/udmDek.h"
#include "ui/qt/FontAliases.h"
#include "ui/qt/QtMainWindow.h"
#include "ui/qt/QtUserInterface.h"

namespace xxj {

bool DesktopAvailable() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int RunQtInstaller(int& argc, char** argv) {
  // Without the alias the windows still open, in whatever font fontconfig
  // picks for 宋体.
  InstallFontAliases();
  QApplication application(argc, argv);
  QtUserInterface ui;
  const ScopedUserInterface uiScope(ui);
  if (StopForRunningHost()) return 0;
  Tfrmmain window;
  const ScopedMainWindow windowScope(window);
  TdmDek dataModule;
  const ScopedDataModule dataModuleScope(dataModule);
  ui.Attach(window);
  QtMainWindow& mainWidget = *ui.MainWidget();
  mainWidget.show();
  // The run starts from the event loop, once the window is on the screen
  // and active.
  QTimer::singleShot(0, &mainWidget, [&mainWidget] { mainWidget.Run(); });
  QApplication::exec();
  return 0;
}

}  // namespace xxj
