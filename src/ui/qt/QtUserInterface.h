#pragma once
// The installer's front end on a desktop: message boxes, the progress window
// and the selection dialog as Qt windows, and the message pump that keeps
// them alive while the import runs on the GUI thread.

#include <memory>

#include "app/UFrmMain.h"
#include "app/ufrmXXJUnzip.h"
#include "support/services/UserInterface.h"

namespace xxj {

class QtMainWindow;

class QtUserInterface : public UserInterface, public TfrmmainView, public TfrmXXJUnzipView {
 public:
  // Needs a QApplication.
  QtUserInterface();
  ~QtUserInterface() override;

  // Draws window's progress in a QtMainWindow and shows its selection dialog;
  // window outlives this front end.
  void Attach(Tfrmmain& window);
  // The window drawing the attached model; nullptr before Attach.
  QtMainWindow* MainWidget() const { return mainWidget_.get(); }

  // UserInterface
  TextExtent MeasureDialogText(const std::string& gbkText) override;
  int ShowDialog(const MessageDialogModel& model) override;
  void ProcessMessages() override;
  void HandleImportProgress(uint32_t wParam, const char* text) override;
  // The report in a window of its own (QtReportWindow), except on Windows,
  // whose shell shows the GBK text as it is.
  bool OpenDocument(Machine& machine, const std::string& path) override;

  // TfrmmainView
  void Repaint() override;
  void RepaintActiveForm() override;
  void RepaintProgressBar() override;

  // TfrmXXJUnzipView
  int ShowModal(TfrmXXJUnzip& dialog) override;

 private:
  Tfrmmain* window_ = nullptr;
  std::unique_ptr<QtMainWindow> mainWidget_;
};

}  // namespace xxj
