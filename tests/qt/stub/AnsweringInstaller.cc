// The installer with the Qt front end, answering its own windows as a user
// would, through input events: it starts the import in the selection dialog
// and confirms every box with its focused button. It prints what each window
// showed and saves pictures of the windows to $XXJ_SCREENSHOT_DIR, so a test
// can run a whole installation on Qt's offscreen platform and check it.

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "platform/Machine.h"
#include "ui/qt/QtInstaller.h"
#include "ui/qt/QtMainWindow.h"
#include "ui/qt/QtMessageBox.h"
#include "ui/qt/QtReportWindow.h"
#include "ui/qt/QtSelectionDialog.h"

namespace {

void Print(const QString& line) {
  std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
  std::fflush(stdout);
}

void SaveShot(QWidget& window, const QString& name) {
  const QString folder = qEnvironmentVariable("XXJ_SCREENSHOT_DIR");
  if (!folder.isEmpty()) window.grab().save(folder + QLatin1Char('/') + name + ".png");
}

// The progress window once it shows a library's name and the bar: the
// middle of an import.
void WatchProgressWindow() {
  static bool saved = false;
  if (saved) return;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* main = dynamic_cast<xxj::QtMainWindow*>(window);
    if (main == nullptr || !main->lblDekName()->isVisible() || !main->pgbMain()->isVisible())
      continue;
    saved = true;
    Print("progress: " + main->Label1()->text() + " | " + main->lblDekName()->text());
    SaveShot(*main, "run-progress-window");
  }
}

void AnswerModalWindow() {
  static QPointer<QWidget> answered;
  static int boxes = 0;
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible() || modal == answered) return;
  answered = modal;
  if (auto* selection = dynamic_cast<xxj::QtSelectionDialog*>(modal)) {
    Print("selection: " + selection->windowTitle());
    for (int row = 0; row < selection->dxTLFiles()->rowCount(); ++row)
      Print("  row: " +
            selection->dxTLFiles()->item(row, xxj::QtSelectionDialog::dxc_Name)->text());
    SaveShot(*selection, "run-selection-dialog");
    QTest::mouseClick(selection->btnOK(), Qt::LeftButton);
  } else if (auto* report = dynamic_cast<xxj::QtReportWindow*>(modal)) {
    Print("report: " + report->windowTitle() + ": " +
          report->TextView()->toPlainText().section(QLatin1Char('\n'), 0, 0));
    SaveShot(*report, "run-report-window");
    report->accept();
  } else if (auto* box = dynamic_cast<xxj::QtMessageBox*>(modal)) {
    Print("box: " + box->windowTitle() + ": " + static_cast<QLabel*>(box->TextLabel())->text());
    SaveShot(*box, QStringLiteral("run-box-%1").arg(++boxes));
    // The button a user confirms with: the one with the focus.
    auto* button = qobject_cast<QPushButton*>(box->focusWidget());
    if (button == nullptr) button = box->Buttons().front();
    QTest::mouseClick(button, Qt::LeftButton);
  }
}

// Runs as the QApplication is made: looks at the windows at every turn of
// the event loop, the loops inside the progress messages included.
void StartAnswering() {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [] {
    WatchProgressWindow();
    AnswerModalWindow();
  });
  timer->start(0);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartAnswering)

int main(int argc, char** argv) {
  const std::unique_ptr<xxj::Machine> machine = xxj::NewDefaultMachine();
  return xxj::RunQtInstaller(*machine, argc, argv);
}
