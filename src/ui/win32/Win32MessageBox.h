#pragma once
// The installer's message box drawn with Win32 controls, exactly as its
// model lays it out: icon, word-wrapping text and buttons in client pixels,
// modal, always on top, centred on the screen.

#include <windows.h>

#include <string>

#include "support/services/MessageDialog.h"

namespace xxj {

// Size of a text in the box's font (宋体 9 pt), one line per text line,
// tabs expanded.
TextExtent MeasureMessageText(const std::string& gbkText);

class Win32MessageBox {
 public:
  explicit Win32MessageBox(const MessageDialogModel& model);

  // Shows the box over owner (may be null) until a button, Escape or closing
  // ends it; returns the button's result, kIdCancel for Escape or closing.
  int Run(HWND owner);

 private:
  static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void Create(HWND dialog);

  const MessageDialogModel& model_;
};

}  // namespace xxj
