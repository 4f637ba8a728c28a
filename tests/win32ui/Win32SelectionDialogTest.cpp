// The selection dialog as Win32 windows: the rows and their check marks,
// the remark, the 303 height without it, and what its buttons and closing
// leave in the model.
#include "ui/win32/Win32SelectionDialog.h"

#include <gtest/gtest.h>

#include "Win32TestSupport.h"
#include "platform/Machine.h"
#include "support/base/TextEncoding.h"
#include "support/services/MessageDialog.h"
#include "ui/win32/Win32Controls.h"

namespace xxj {
namespace {

using testing::Click;
using testing::ClientRectIn;
using testing::ClientSize;
using testing::WhenModalShown;

// Each test starts from a model with two rows, only the first checked, and a two-line remark. A
// test may change the model before running the dialog.
class SelectionDialog : public ::testing::Test {
 protected:
  // model_ is built from *machine_, which works only because machine_ is declared first and
  // members are initialised in declaration order.
  SelectionDialog() : machine_(NewDefaultMachine()), model_(*machine_, nullptr) {
    model_.dxTLFiles = {Row("2026年10月信息价", true), Row("2026年11月信息价", false)};
    // The texts go into the model through Gbk. The tests compare the dialog's wide text with the
    // same literals, so the dialog's conversion for display is checked too.
    model_.mmoRemark = Gbk("本次更新：\r\n2026年10月、11月信息价");
  }

  static TPackageRow Row(const char* utf8Name, bool checked) {
    TPackageRow row;
    row.dxc_Name = Gbk(utf8Name);
    // The check mark is stored as the text "True" or "False"; the model's Checked() reads it back.
    row.dxc_Check = checked ? "True" : "False";
    return row;
  }

  // The answer is scheduled first because Run blocks. The answer runs from Run's own message loop,
  // and the click or close it posts is what ends Run with the result returned here.
  int RunAnswered(std::function<void(HWND)> answer) {
    WhenModalShown(std::move(answer));
    return Win32SelectionDialog(model_).Run(nullptr);
  }

  std::unique_ptr<Machine> machine_;
  TfrmXXJUnzip model_;
};

// Reads one list cell's text; column 1 holds the package name. Text longer than 255 characters
// comes back cut.
std::wstring ItemText(HWND list, int row, int column) {
  wchar_t text[256] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 256;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

TEST_F(SelectionDialog, ListsThePackagesWithTheirChecksAndTheRemark) {
  const int result = RunAnswered([](HWND dialog) {
    const SIZE client = ClientSize(dialog);
    EXPECT_EQ(client.cx, TfrmXXJUnzip::kClientWidth);
    EXPECT_EQ(client.cy, TfrmXXJUnzip::kClientHeight);
    EXPECT_EQ(WindowText(dialog), L"信息价自动导入工具");
    EXPECT_EQ(WindowText(GetDlgItem(dialog, Win32SelectionDialog::kLbl1)), L"信息价自动导入");
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDOK)), L"开始导入");
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDCANCEL)), L"取消");
    const RECT ok = ClientRectIn(GetDlgItem(dialog, IDOK));
    // The OK button's top-left corner, in the dialog's client pixels.
    EXPECT_EQ(ok.left, 519);
    EXPECT_EQ(ok.top, 28);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, Win32SelectionDialog::kBtnSelAll)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, Win32SelectionDialog::kBtnSelNo)));
    // The focus starts on 开始导入.
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDOK));

    HWND list = GetDlgItem(dialog, Win32SelectionDialog::kDxTLFiles);
    ASSERT_EQ(ListView_GetItemCount(list), 2);
    EXPECT_EQ(ItemText(list, 0, 1), L"2026年10月信息价");
    EXPECT_EQ(ItemText(list, 1, 1), L"2026年11月信息价");
    EXPECT_TRUE(ListView_GetCheckState(list, 0));
    EXPECT_FALSE(ListView_GetCheckState(list, 1));
    // The marks are not the user's to change.
    ListView_SetCheckState(list, 1, TRUE);
    EXPECT_FALSE(ListView_GetCheckState(list, 1));

    HWND remark = GetDlgItem(dialog, Win32SelectionDialog::kMmoRemark);
    EXPECT_TRUE(IsWindowVisible(remark));
    EXPECT_EQ(WindowText(remark), L"本次更新：\r\n2026年10月、11月信息价");
    EXPECT_FALSE(testing::SaveScreenshot(dialog, "win32-selection-dialog").empty());
    // The click is posted, so the dialog handles it after this answer returns.
    Click(GetDlgItem(dialog, IDOK));
  });
  EXPECT_EQ(result, kIdOk);
  EXPECT_EQ(model_.ModalResult, kIdOk);
  // The attempted check on row 1 must not have reached the model either.
  EXPECT_FALSE(model_.dxTLFiles[1].Checked());
}

// With no remark, the dialog's outer frame, not its client area, is kHeightWithoutRemark high.
// Closing it ends like 取消.
TEST_F(SelectionDialog, WithoutARemarkItIs303HighAndClosingCancels) {
  model_.mmoRemark.clear();
  model_.mmoRemarkVisible = false;
  model_.FixedOuterHeight = TfrmXXJUnzip::kHeightWithoutRemark;
  const int result = RunAnswered([](HWND dialog) {
    RECT frame;
    GetWindowRect(dialog, &frame);
    EXPECT_EQ(frame.bottom - frame.top, TfrmXXJUnzip::kHeightWithoutRemark);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, Win32SelectionDialog::kMmoRemark)));
    EXPECT_FALSE(testing::SaveScreenshot(dialog, "win32-selection-dialog-no-remark").empty());
    // Closing the window, rather than pressing a button, must still yield kIdCancel.
    PostMessageW(dialog, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(result, kIdCancel);
  EXPECT_EQ(model_.ModalResult, kIdCancel);
}

}  // namespace
}  // namespace xxj
