#include "ui/win32/Win32Controls.h"

#include <cstring>
#include <vector>

namespace xxj {

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

Font::Font(int pixelHeight, bool bold, bool italic, std::wstring_view family) {
  LOGFONTW font{};
  // A negative height is the character height without the internal leading,
  // which is what a font's pixel size means.
  font.lfHeight = -pixelHeight;
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfItalic = italic ? TRUE : FALSE;
  // 宋体 is a GB2312 font: asking for that character set keeps Chinese in
  // glyphs even where the face is missing and another takes its place.
  font.lfCharSet = GB2312_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  family.copy(font.lfFaceName, LF_FACESIZE - 1);
  handle_ = CreateFontIndirectW(&font);
}

Font::~Font() {
  if (handle_ != nullptr) DeleteObject(handle_);
}

int PixelsOfPoints(int points) {
  return MulDiv(points, 96, 72);
}

HWND NewChild(HWND parent, const wchar_t* windowClass, std::wstring_view text, DWORD style, int id,
              int left, int top, int width, int height, HFONT font, DWORD exStyle) {
  const std::wstring caption(text);
  HWND child = CreateWindowExW(
      exStyle, windowClass, caption.c_str(), WS_CHILD | style, left, top, width, height, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (child != nullptr && font != nullptr)
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

void SetClientSize(HWND window, int width, int height) {
  RECT bounds{0, 0, width, height};
  AdjustWindowRectEx(&bounds, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
  SetWindowPos(window, nullptr, 0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CenterOnScreen(HWND window) {
  RECT frame;
  GetWindowRect(window, &frame);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
  const RECT& work = monitor.rcWork;
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  SetWindowPos(window, nullptr, work.left + (work.right - work.left - width + 1) / 2,
               work.top + (work.bottom - work.top - height + 1) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetTextIfChanged(HWND window, std::wstring_view text) {
  if (WindowText(window) != text) SetWindowTextW(window, std::wstring(text).c_str());
}

INT_PTR RunModalDialog(HWND owner, const std::wstring& caption, DWORD exStyle, DLGPROC procedure,
                       LPARAM parameter) {
  // An in-memory template: the dialog, no menu, the standard class, the
  // caption, no controls. Its words follow the header, DWORD-aligned.
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
  auto* header = reinterpret_cast<DLGTEMPLATE*>(words.data());
  header->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  header->dwExtendedStyle = exStyle;
  words.push_back(0);  // no menu
  words.push_back(0);  // the standard dialog class
  words.insert(words.end(), caption.begin(), caption.end());
  words.push_back(0);
  if (words.size() % 2 != 0) words.push_back(0);
  std::vector<DWORD> aligned((words.size() + 1) / 2);
  memcpy(aligned.data(), words.data(), words.size() * sizeof(WORD));
  return DialogBoxIndirectParamW(GetModuleHandleW(nullptr),
                                 reinterpret_cast<LPCDLGTEMPLATEW>(aligned.data()), owner,
                                 procedure, parameter);
}

}  // namespace xxj
