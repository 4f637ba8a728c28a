#pragma once
// The progress window, Tfrmmain, drawn with Win32 controls: Panel1 with the
// status line and lblDekName, Label1 with the progress text, pgbMain at the
// bottom. It draws the window model and runs the model's run once it is on
// the screen.

#include <windows.h>

#include <memory>

#include "app/UFrmMain.h"

namespace xxj {

class Font;

class Win32MainWindow {
 public:
  // Layout at 96 dpi.
  static constexpr int kPanelHeight = 31;
  static constexpr int kBarHeight = 16;
  // Control ids, by which tests find the controls.
  enum ControlId { kPanel1 = 101, kLblDekName, kLabel1, kPgbMain };

  // Creates the window, hidden; Handle() is null when it could not be.
  explicit Win32MainWindow(Tfrmmain& model);
  ~Win32MainWindow();
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;

  HWND Handle() const { return window_; }

  // Takes over the model's state: captions, lblDekName, the bar, and
  // Label1's height, which fills the space the bar leaves.
  void Draw();
  // Draws and paints at once, not at the next paint cycle.
  void RepaintNow();
  void RepaintProgressBar();

  // Shows the window centred and active, and starts the model's run
  // (FormActivate) from the message loop; the loop ends when the run asks
  // the application to end.
  void ShowAndRun();

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  void Run();

  Tfrmmain& model_;
  std::unique_ptr<Font> panelFont_;
  std::unique_ptr<Font> label1Font_;
  HWND window_ = nullptr;
  HWND panel1_ = nullptr;
  HWND lblDekName_ = nullptr;
  HWND label1_ = nullptr;
  HWND pgbMain_ = nullptr;
  bool running_ = false;
};

}  // namespace xxj
