// The message box as Win32 windows: the model's geometry and texts read back
// from the real controls, focus and tab order, and the results of keys,
// clicks and closing.
#include "ui/win32/Win32MessageBox.h"

#include <gtest/gtest.h>

#include "Win32TestSupport.h"
#include "support/base/TextEncoding.h"
#include "ui/win32/Win32Controls.h"

namespace xxj {
namespace {

using testing::Click;
using testing::ClientRectIn;
using testing::ClientSize;
using testing::PressKey;
using testing::WhenModalShown;

MessageDialogModel Model(const char* utf8Text, uint32_t flags) {
  return BuildMessageDialog(Gbk(utf8Text), Gbk("提示"), flags, MeasureMessageText);
}

int RunAnswered(const MessageDialogModel& model, std::function<void(HWND)> answer) {
  WhenModalShown(std::move(answer));
  return Win32MessageBox(model).Run(nullptr);
}

TEST(Win32MessageBox, MeasuresLinesAndTabsInTheBoxFont) {
  const TextExtent one = MeasureMessageText(Gbk("有2个信息价文件已经安装!"));
  const TextExtent two = MeasureMessageText(Gbk("有2个信息价文件已经安装!\r\n第二行"));
  EXPECT_EQ(two.width, one.width);  // the longer line decides
  EXPECT_GT(two.height, one.height);
  EXPECT_GT(MeasureMessageText("a\tb").width, MeasureMessageText("a b").width);
  // Eleven Chinese characters at 12 px and three narrow ones.
  EXPECT_GE(one.width, 11 * 12);
}

TEST(Win32MessageBox, DrawsTheModelsGeometryAndTexts) {
  const struct {
    const char* text;
    uint32_t flags;
  } cases[] = {
      {"有2个信息价文件已经安装!", kMbOk},
      {"导入信息价失败：文件已损坏\r\n第二行\t带制表符", kMbIconError},
      {"是否继续？", kMbIconQuestion | kMbYesNoCancel | kMbDefButton2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const MessageDialogModel model = Model(c.text, c.flags);
    const int result = RunAnswered(model, [&model](HWND box) {
      const SIZE client = ClientSize(box);
      EXPECT_EQ(client.cx, model.clientWidth);
      EXPECT_EQ(client.cy, model.clientHeight);
      EXPECT_EQ(WindowText(box), L"提示");
      EXPECT_NE(GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
      EXPECT_EQ(GetWindowLongPtrW(box, GWL_STYLE) & WS_THICKFRAME, 0);  // fixed border
      for (const DialogButton& button : model.buttons) {
        HWND control = GetDlgItem(box, button.result);
        ASSERT_NE(control, nullptr) << button.result;
        const RECT r = ClientRectIn(control);
        EXPECT_EQ(r.left, button.bounds.left);
        EXPECT_EQ(r.top, button.bounds.top);
        EXPECT_EQ(r.right - r.left, button.bounds.width);
        EXPECT_EQ(r.bottom - r.top, button.bounds.height);
        EXPECT_EQ(WindowText(control), Wide(button.caption));
      }
      // The text label holds the text at its measured place.
      bool textFound = false;
      for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
           child = GetWindow(child, GW_HWNDNEXT)) {
        if (WindowText(child) != Wide(model.text)) continue;
        textFound = true;
        const RECT r = ClientRectIn(child);
        EXPECT_EQ(r.left, model.textBounds.left);
        EXPECT_EQ(r.top, model.textBounds.top);
        EXPECT_EQ(r.right - r.left, model.textBounds.width);
      }
      EXPECT_TRUE(textFound);
      PressKey(VK_ESCAPE);
    });
    EXPECT_EQ(result, kIdCancel);
  }
}

TEST(Win32MessageBox, TabOrderAndFocusFollowTheModel) {
  // OK/Cancel puts Cancel first in tab order: without a default button in
  // the set, the focus starts there and Enter takes it.
  EXPECT_EQ(RunAnswered(Model("继续？", kMbOkCancel | kMbDefButton3),
                        [](HWND) {
                          EXPECT_EQ(GetDlgCtrlID(GetFocus()), kIdCancel);
                          PressKey(VK_RETURN);
                        }),
            kIdCancel);
  // Yes/No/Cancel with the second default: the focus is on 否, Tab goes on
  // to 取消, and Enter takes the focused button.
  EXPECT_EQ(RunAnswered(Model("继续？", kMbYesNoCancel | kMbDefButton2),
                        [](HWND box) {
                          EXPECT_EQ(GetDlgCtrlID(GetFocus()), kIdNo);
                          SendMessageW(box, WM_NEXTDLGCTL, 0, FALSE);
                          EXPECT_EQ(GetDlgCtrlID(GetFocus()), kIdCancel);
                          SendMessageW(box, WM_NEXTDLGCTL, 1, FALSE);
                          PressKey(VK_RETURN);
                        }),
            kIdNo);
}

TEST(Win32MessageBox, ResultsOfClicksKeysAndClosing) {
  const MessageDialogModel yesNo = Model("继续？", kMbIconQuestion | kMbYesNo);
  EXPECT_EQ(RunAnswered(yesNo, [](HWND box) { Click(GetDlgItem(box, kIdNo)); }), kIdNo);
  EXPECT_EQ(RunAnswered(yesNo, [](HWND box) { Click(GetDlgItem(box, kIdYes)); }), kIdYes);
  // Closing the window or Escape answers 2, whatever the buttons.
  EXPECT_EQ(RunAnswered(yesNo, [](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); }), kIdCancel);
  EXPECT_EQ(RunAnswered(yesNo, [](HWND) { PressKey(VK_ESCAPE); }), kIdCancel);
}

TEST(Win32MessageBox, ScreenshotsOfTheSummaryAndTheErrorBox) {
  const struct {
    const char* name;
    const char* text;
    uint32_t flags;
  } boxes[] = {
      {"win32-summary-box", "有2个信息价文件已经安装!", kMbOk},
      {"win32-error-box", "导入信息价失败：文件已损坏\r\n请重新下载信息价文件", kMbIconError}};
  for (const auto& b : boxes) {
    RunAnswered(Model(b.text, b.flags), [&b](HWND box) {
      EXPECT_FALSE(testing::SaveScreenshot(box, b.name).empty());
      PressKey(VK_RETURN);
    });
  }
}

}  // namespace
}  // namespace xxj
