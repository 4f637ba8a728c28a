#include "ui/win32/Win32UserInterface.h"

#include "ui/win32/Win32Controls.h"
#include "ui/win32/Win32MainWindow.h"
#include "ui/win32/Win32MessageBox.h"
#include "ui/win32/Win32SelectionDialog.h"

namespace xxj {

Win32UserInterface::Win32UserInterface() = default;

Win32UserInterface::~Win32UserInterface() = default;

bool Win32UserInterface::Attach(Tfrmmain& window) {
  auto mainWindow = std::make_unique<Win32MainWindow>(window);
  if (mainWindow->Handle() == nullptr) return false;
  window_ = &window;
  mainWindow_ = std::move(mainWindow);
  window.SetView(this);
  window.SetSelectionView(this);
  return true;
}

TextExtent Win32UserInterface::MeasureDialogText(const std::string& gbkText) {
  return MeasureMessageText(gbkText);
}

int Win32UserInterface::ShowDialog(const MessageDialogModel& model) {
  Win32MessageBox box(model);
  return box.Run(mainWindow_ != nullptr ? mainWindow_->Handle() : nullptr);
}

void Win32UserInterface::ProcessMessages() {
  // The model changed its texts before letting messages through: they are
  // painted by the messages handled here.
  if (mainWindow_ != nullptr) mainWindow_->Draw();
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // The run's end is the run's to decide: a quit seen here is kept for
    // the message loop that waits for it.
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Win32UserInterface::HandleImportProgress(uint32_t wParam, const char* text) {
  // The model moves the bar and the labels and then lets pending messages
  // through (ProcessMessages), so the window stays alive during the import.
  if (window_ != nullptr) window_->WMImportProgress(wParam, text);
}

void Win32UserInterface::Repaint() {
  if (mainWindow_ != nullptr) mainWindow_->RepaintNow();
}

void Win32UserInterface::RepaintActiveForm() {
  HWND active = GetActiveWindow();
  if (active != nullptr && (mainWindow_ == nullptr || active != mainWindow_->Handle()))
    RedrawWindow(active, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Win32UserInterface::RepaintProgressBar() {
  if (mainWindow_ != nullptr) mainWindow_->RepaintProgressBar();
}

int Win32UserInterface::ShowModal(TfrmXXJUnzip& dialog) {
  Win32SelectionDialog window(dialog);
  return window.Run(mainWindow_ != nullptr ? mainWindow_->Handle() : nullptr);
}

}  // namespace xxj
