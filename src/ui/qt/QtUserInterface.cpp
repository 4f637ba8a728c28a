#include "ui/qt/QtUserInterface.h"

#include <QApplication>
#include <QProgressBar>

#include "support/services/FileRoutines.h"
#include "ui/qt/QtMainWindow.h"
#include "ui/qt/QtMessageBox.h"
#include "ui/qt/QtReportWindow.h"
#include "ui/qt/QtSelectionDialog.h"

namespace xxj {

QtUserInterface::QtUserInterface() = default;

QtUserInterface::~QtUserInterface() = default;

void QtUserInterface::Attach(Tfrmmain& window) {
  window_ = &window;
  mainWidget_ = std::make_unique<QtMainWindow>(window);
  window.SetView(this);
  window.SetSelectionView(this);
}

TextExtent QtUserInterface::MeasureDialogText(const std::string& gbkText) {
  return MeasureMessageText(gbkText);
}

int QtUserInterface::ShowDialog(const MessageDialogModel& model) {
  QtMessageBox box(model, mainWidget_.get());
  return box.Run();
}

void QtUserInterface::ProcessMessages() {
  // The model changed its texts before letting messages through: they are
  // painted by the events handled here.
  if (mainWidget_ != nullptr) mainWidget_->Draw();
  QApplication::processEvents();
}

void QtUserInterface::HandleImportProgress(uint32_t wParam, const char* text) {
  // The model moves the bar and the labels and then lets pending events
  // through (ProcessMessages), so the window stays alive during the import.
  if (window_ != nullptr) window_->WMImportProgress(wParam, text);
}

bool QtUserInterface::OpenDocument(Machine& machine, const std::string& path) {
#ifdef Q_OS_WIN
  return UserInterface::OpenDocument(machine, path);
#else
  std::string text;
  if (!ReadWholeFile(machine, path, text)) return false;
  QtReportWindow window(ExtractFileName(path), text, mainWidget_.get());
  window.exec();
  return true;
#endif
}

void QtUserInterface::Repaint() {
  if (mainWidget_ == nullptr) return;
  mainWidget_->Draw();
  mainWidget_->repaint();
}

void QtUserInterface::RepaintActiveForm() {
  QWidget* active = QApplication::activeWindow();
  if (active != nullptr && active != mainWidget_.get()) active->repaint();
}

void QtUserInterface::RepaintProgressBar() {
  if (mainWidget_ == nullptr) return;
  mainWidget_->Draw();
  mainWidget_->pgbMain()->repaint();
}

int QtUserInterface::ShowModal(TfrmXXJUnzip& dialog) {
  QtSelectionDialog window(dialog, mainWidget_.get());
  return window.Run();
}

}  // namespace xxj
