#include "ui/win32/Win32MessageBox.h"

#include "ui/win32/Win32Controls.h"

namespace xxj {
namespace {

const wchar_t* IconOf(DialogIcon icon) {
  switch (icon) {
    case DialogIcon::Warning:
      return IDI_WARNING;
    case DialogIcon::Error:
      return IDI_ERROR;
    case DialogIcon::Question:
      return IDI_QUESTION;
    default:
      return IDI_INFORMATION;
  }
}

// The box's font (宋体 at the model's 9 pt), for the life of the program:
// every box uses the same.
HFONT MessageFont() {
  static Font font(PixelsOfPoints(MessageDialogModel().fontPointSize));
  return font.Handle();
}

}  // namespace

TextExtent MeasureMessageText(const std::string& gbkText) {
  HDC context = CreateCompatibleDC(nullptr);
  const HGDIOBJ previous = SelectObject(context, MessageFont());
  const std::wstring text = Wide(gbkText);
  RECT bounds{0, 0, 0, 0};
  DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &bounds,
            DT_CALCRECT | DT_EXPANDTABS | DT_NOPREFIX);
  SelectObject(context, previous);
  DeleteDC(context);
  return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

Win32MessageBox::Win32MessageBox(const MessageDialogModel& model) : model_(model) {}

int Win32MessageBox::Run(HWND owner) {
  const INT_PTR result = RunModalDialog(owner, Wide(model_.caption), WS_EX_TOPMOST, &Procedure,
                                        reinterpret_cast<LPARAM>(this));
  return result <= 0 ? kIdCancel : static_cast<int>(result);
}

void Win32MessageBox::Create(HWND dialog) {
  const HFONT font = MessageFont();
  SetClientSize(dialog, model_.clientWidth, model_.clientHeight);
  if (model_.icon != DialogIcon::None) {
    const DialogRect& r = model_.iconBounds;
    HWND icon = NewChild(dialog, L"STATIC", L"", WS_VISIBLE | SS_ICON | SS_REALSIZECONTROL, -1,
                         r.left, r.top, r.width, r.height, nullptr);
    SendMessageW(icon, STM_SETICON,
                 reinterpret_cast<WPARAM>(LoadIconW(nullptr, IconOf(model_.icon))), 0);
  }
  // A word-wrapping label of exactly the measured size: the text breaks
  // only at its own line breaks.
  const DialogRect& t = model_.textBounds;
  NewChild(dialog, L"STATIC", Wide(model_.text), WS_VISIBLE | SS_LEFT | SS_NOPREFIX, -1, t.left,
           t.top, t.width, t.height, font);
  // Created in tab order, so Tab walks them as the model says; each
  // button's id is its result.
  for (const int index : model_.tabOrder) {
    const DialogButton& button = model_.buttons[static_cast<size_t>(index)];
    const DWORD kind = index == model_.focusButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    NewChild(dialog, L"BUTTON", Wide(button.caption), WS_VISIBLE | WS_TABSTOP | kind, button.result,
             button.bounds.left, button.bounds.top, button.bounds.width, button.bounds.height,
             font);
  }
  CenterOnScreen(dialog);
}

INT_PTR CALLBACK Win32MessageBox::Procedure(HWND dialog, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* box = reinterpret_cast<Win32MessageBox*>(lParam);
      box->Create(dialog);
      // Without a default button the focus starts at the first in tab
      // order, the button a confirmation without a choice answers with.
      const MessageDialogModel& model = box->model_;
      int focus = model.focusButton;
      if (focus < 0 && !model.tabOrder.empty()) focus = model.tabOrder.front();
      if (focus < 0) return TRUE;
      const int id = model.buttons[static_cast<size_t>(focus)].result;
      SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(id), 0);
      SetFocus(GetDlgItem(dialog, id));
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      // A button (its id is its result); Escape and closing come as IDCANCEL,
      // which is kIdCancel.
      if (HIWORD(wParam) == BN_CLICKED) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace xxj
