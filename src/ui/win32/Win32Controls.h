#pragma once
// What the installer's Win32 windows share: <windows.h> with the common
// controls, GBK texts as the wide texts the controls take (Wide), the 宋体
// fonts at 96 dpi, and child windows placed in client pixels.

#include "platform/win32/WideText.h"
// windows.h first: the common controls' header needs its types.
#include <commctrl.h>

#include <string>
#include <string_view>

namespace xxj {

// The text of a window or control.
std::wstring WindowText(HWND window);

// The navy of the installer's captions.
constexpr COLORREF kNavyText = RGB(0x00, 0x00, 0x80);

// A font the windows draw with, released with the object.
class Font {
 public:
  // 宋体 (or family) at pixelHeight pixels of character height.
  explicit Font(int pixelHeight, bool bold = false, bool italic = false,
                std::wstring_view family = L"宋体");
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  HFONT Handle() const { return handle_; }

 private:
  HFONT handle_;
};

// Points to pixels at 96 dpi, rounded as Windows does: 9 pt is 12 px.
int PixelsOfPoints(int points);

// A child window at client pixels of parent, with the font given.
HWND NewChild(HWND parent, const wchar_t* windowClass, std::wstring_view text, DWORD style, int id,
              int left, int top, int width, int height, HFONT font, DWORD exStyle = 0);

// Sets the outer size of window so its client area is width × height.
void SetClientSize(HWND window, int width, int height);
// Centres the whole window, frame included, on the work area of its screen;
// an odd pixel left over goes right and down.
void CenterOnScreen(HWND window);

// Sets a control's text only when it changed, so an unchanged control is
// not painted again on every progress message.
void SetTextIfChanged(HWND window, std::wstring_view text);

// Shows a modal dialog that has no controls of its own yet: procedure
// creates them in WM_INITDIALOG (lParam is parameter). Returns what
// EndDialog was given, or -1 when the dialog could not be created.
INT_PTR RunModalDialog(HWND owner, const std::wstring& caption, DWORD exStyle, DLGPROC procedure,
                       LPARAM parameter);

}  // namespace xxj
