/*
 * Shows the TfrmXXJUnzip model as a modal dialog built from an in-memory template. Procedure keeps
 * this object in DWLP_USER, and WM_INITDIALOG creates the controls. The list mirrors the model's
 * rows with read-only check marks, and the buttons call the model's click handlers. Run returns
 * the model's ModalResult, even when the dialog could not be created.
 */
#include "ui/win32/Win32SelectionDialog.h"

#include "support/services/MessageDialog.h"
#include "ui/win32/Win32Controls.h"

namespace xxj {
namespace {

// Column widths in pixels; together they take 611 of the list's 653.
constexpr int kCheckColumnWidth = 49;
constexpr int kNameColumnWidth = 562;

void AddColumn(HWND list, int index, const wchar_t* caption, int width) {
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.pszText = const_cast<wchar_t*>(caption);
  column.cx = width;
  ListView_InsertColumn(list, index, &column);
}

SIZE TextSize(HWND window, HFONT font, const std::wstring& text) {
  // Measured on the dialog's own DC with the font selected; the old object is restored before the
  // DC is released.
  HDC context = GetDC(window);
  const HGDIOBJ previous = SelectObject(context, font);
  SIZE size{};
  GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(context, previous);
  ReleaseDC(window, context);
  return size;
}

}  // namespace

Win32SelectionDialog::Win32SelectionDialog(TfrmXXJUnzip& model)
    : model_(model),
      font_(std::make_unique<Font>(12)),
      titleFont_(std::make_unique<Font>(32, true, true)),
      okFont_(std::make_unique<Font>(12, true)),
      remarkFont_(std::make_unique<Font>(14)) {}

Win32SelectionDialog::~Win32SelectionDialog() = default;

int Win32SelectionDialog::Run(HWND owner) {
  RunModalDialog(owner, L"信息价自动导入工具", 0, &Procedure, reinterpret_cast<LPARAM>(this));
  return model_.ModalResult;
}

void Win32SelectionDialog::Create() {
  SetClientSize(dialog_, TfrmXXJUnzip::kClientWidth, TfrmXXJUnzip::kClientHeight);
  const HFONT font = font_->Handle();
  const std::wstring title = L"信息价自动导入";
  // The title label is exactly its measured text size, so the 32 px bold italic title is not
  // clipped.
  const SIZE titleSize = TextSize(dialog_, titleFont_->Handle(), title);
  NewChild(dialog_, L"STATIC", title, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kLbl1, 199, 16,
           titleSize.cx, titleSize.cy, titleFont_->Handle());
  // Created in tab order.
  NewChild(dialog_, L"BUTTON", L"开始导入", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, IDOK, 519, 28,
           67, 25, okFont_->Handle());
  NewChild(dialog_, L"BUTTON", L"取消", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, 594, 28,
           67, 25, font);
  CreatePackageList();
  // Neither select button is shown, so the user reaches neither.
  NewChild(dialog_, L"BUTTON", L"全选", WS_TABSTOP | BS_PUSHBUTTON, kBtnSelAll, 14, 268, 70, 23,
           font);
  NewChild(dialog_, L"BUTTON", L"全不选", WS_TABSTOP | BS_PUSHBUTTON, kBtnSelNo, 89, 268, 70, 23,
           font);
  // A vertical scroll bar only: long lines wrap.
  HWND remark =
      NewChild(dialog_, L"EDIT", Wide(model_.mmoRemark),
               WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
               kMmoRemark, 9, 280, 651, 219, remarkFont_->Handle());
  // Shown only when the model asks; SW_SHOWNA shows it without activating it.
  ShowWindow(remark, model_.mmoRemarkVisible ? SW_SHOWNA : SW_HIDE);
  FillRows();
  // FixedOuterHeight, when positive, overrides the client height set above; it is applied before
  // centring, so the centred position uses the final height.
  ApplyHeight();
  CenterOnScreen(dialog_);
}

void Win32SelectionDialog::CreatePackageList() {
  list_ = NewChild(dialog_, WC_LISTVIEWW, L"",
                   WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL |
                       LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                   kDxTLFiles, 4, 61, 653, 203, font_->Handle());
  // LVS_EX_CHECKBOXES draws the check marks as state images; the WM_NOTIFY handler below refuses
  // the user's changes to them.
  ListView_SetExtendedListViewStyle(list_,
                                    LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  // The path, the row number and the remark stay in the model: the list
  // shows the check mark and the name.
  AddColumn(list_, 0, L"选择", kCheckColumnWidth);
  AddColumn(list_, 1, L"名称", kNameColumnWidth);
}

void Win32SelectionDialog::FillRows() {
  // filling_ lets the WM_NOTIFY handler pass the check changes this method makes; without it
  // ListView_SetCheckState would be refused.
  filling_ = true;
  ListView_DeleteAllItems(list_);
  for (size_t row = 0; row < model_.dxTLFiles.size(); ++row) {
    const TPackageRow& package = model_.dxTLFiles[row];
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(row);
    // Column 0 is left empty because the check box sits there; the name goes in column 1.
    item.pszText = const_cast<wchar_t*>(L"");
    const int index = ListView_InsertItem(list_, &item);
    std::wstring name = Wide(package.dxc_Name);
    ListView_SetItemText(list_, index, 1, name.data());
    ListView_SetCheckState(list_, index, package.Checked() ? TRUE : FALSE);
  }
  if (!model_.dxTLFiles.empty())
    ListView_SetItemState(list_, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  filling_ = false;
}

void Win32SelectionDialog::ApplyHeight() {
  // Zero or less keeps the client size set by SetClientSize.
  if (model_.FixedOuterHeight <= 0) return;
  // The height is the window's outer height: the title bar and the border
  // are part of it.
  RECT frame;
  GetWindowRect(dialog_, &frame);
  SetWindowPos(dialog_, nullptr, 0, 0, frame.right - frame.left, model_.FixedOuterHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK Win32SelectionDialog::Procedure(HWND dialog, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // WM_INITDIALOG is the first message carrying the object from RunModalDialog; messages before
    // it find DWLP_USER null and get FALSE, the default handling.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    reinterpret_cast<Win32SelectionDialog*>(lParam)->dialog_ = dialog;
  }
  auto* self = reinterpret_cast<Win32SelectionDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  return self == nullptr ? FALSE : self->Handle(message, wParam, lParam);
}

INT_PTR Win32SelectionDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      Create();
      return TRUE;  // the focus goes to 开始导入, the first in tab order
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      switch (LOWORD(wParam)) {
        case IDOK:
          // The model is told first; EndDialog only ends the modal loop once this handler returns.
          model_.btnOKClick();
          EndDialog(dialog_, kIdOk);
          return TRUE;
        case IDCANCEL:  // 取消, Escape and closing alike
          model_.btnCancelClick();
          EndDialog(dialog_, kIdCancel);
          return TRUE;
        case kBtnSelAll:
          model_.btnSelAllClick();
          // The model changes its rows' check state; FillRows rebuilds the list to show it.
          FillRows();
          return TRUE;
        case kBtnSelNo:
          model_.btnSelNoClick();
          FillRows();
          return TRUE;
        default:
          return FALSE;
      }
    case WM_NOTIFY: {
      // The check marks are read-only: the user's click does not change one.
      const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
      if (change->hdr.hwndFrom != list_ || change->hdr.code != LVN_ITEMCHANGING || filling_)
        return FALSE;
      // A check mark lives in the state-image bits; only a change there is refused, so selection
      // and focus still move.
      const bool checkChanges =
          (change->uChanged & LVIF_STATE) != 0 &&
          ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK) != 0;
      if (!checkChanges) return FALSE;
      // A dialog procedure returns a notification's result through DWLP_MSGRESULT; TRUE for
      // LVN_ITEMCHANGING cancels the change.
      SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
      // The title writes navy; the read-only remark red on the dialog's face.
      auto context = reinterpret_cast<HDC>(wParam);
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      // A read-only edit asks for its colours with WM_CTLCOLORSTATIC, so the remark is coloured
      // here; other controls keep the default colours.
      if (id != kLbl1 && id != kMmoRemark) return FALSE;
      SetTextColor(context, id == kLbl1 ? kNavyText : RGB(0xFF, 0x00, 0x00));
      SetBkColor(context, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    default:
      return FALSE;
  }
}

}  // namespace xxj
