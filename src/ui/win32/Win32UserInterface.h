#pragma once
// The installer's front end on a Windows desktop: message boxes, the
// progress window and the selection dialog as Win32 windows, and the
// message pump that keeps them alive while the import runs on the one
// thread.

#include <memory>

#include "app/UFrmMain.h"
#include "app/ufrmXXJUnzip.h"
#include "support/services/UserInterface.h"

namespace xxj {

class Win32MainWindow;

class Win32UserInterface : public UserInterface, public TfrmmainView, public TfrmXXJUnzipView {
 public:
  Win32UserInterface();
  ~Win32UserInterface() override;

  // Draws window's progress in a Win32MainWindow and shows its selection
  // dialog; window outlives this front end. False when the window could not
  // be created (no desktop to create it on).
  bool Attach(Tfrmmain& window);
  // The window drawing the attached model; nullptr before Attach.
  Win32MainWindow* MainWindow() const { return mainWindow_.get(); }

  // UserInterface
  TextExtent MeasureDialogText(const std::string& gbkText) override;
  int ShowDialog(const MessageDialogModel& model) override;
  void ProcessMessages() override;
  void HandleImportProgress(uint32_t wParam, const char* text) override;

  // TfrmmainView
  void Repaint() override;
  void RepaintActiveForm() override;
  void RepaintProgressBar() override;

  // TfrmXXJUnzipView
  int ShowModal(TfrmXXJUnzip& dialog) override;

 private:
  Tfrmmain* window_ = nullptr;
  std::unique_ptr<Win32MainWindow> mainWindow_;
};

}  // namespace xxj
