/*
 * Checks how BuildMessageDialog turns a text, a caption and a flag word into a dialog model, and
 * how the show functions hand that model to a user interface. Models are built with a fixed text
 * measure, so the expected pixel geometry is exact. Shown dialogs go through
 * RecordingUserInterface, which records each model and answers from its script or with the model's
 * default result. Without a user interface the default result comes back at once, and the abort
 * helper still throws.
 */
#include "support/services/MessageDialog.h"

#include <gtest/gtest.h>

#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "testutil/RecordingUserInterface.h"

namespace xxj {
namespace {

// Returns a measure that ignores the text and always reports the same extent, so each geometry
// expectation depends only on the two numbers given here.
MeasureDialogText FixedSize(int width, int height) {
  return [=](const std::string&) { return TextExtent{width, height}; };
}

// The result codes of the model's buttons in stored order, so a whole button set compares in one
// expectation.
std::vector<int> Results(const MessageDialogModel& model) {
  std::vector<int> results;
  for (const auto& button : model.buttons) results.push_back(button.result);
  return results;
}

TEST(MessageDialog, ButtonSetsTabOrderAndFocus) {
  // In the table the low bits choose the button set, and unlisted values such as 0x7 and 0xF fall
  // back to the single button of 0x0. tabOrder holds button indexes, so OK/Cancel tabs to Cancel
  // first. 0x100 and 0x200 move focus to the second and third button, while 0x204 and 0x300 leave
  // focusButton at -1.
  const struct {
    uint32_t flags;
    std::vector<int> results;
    std::vector<int> tabOrder;
    int focus;
  } cases[] = {
      {0x0, {1}, {0}, 0},
      {0x1, {1, 2}, {1, 0}, 0},
      {0x2, {3, 4, 5}, {0, 1, 2}, 0},
      {0x3, {6, 7, 2}, {0, 1, 2}, 0},
      {0x4, {6, 7}, {0, 1}, 0},
      {0x5, {4, 2}, {0, 1}, 0},
      {0x6, {3, 5}, {0, 1}, 0},
      {0x7, {1}, {0}, 0},
      {0xF, {1}, {0}, 0},
      {0x124, {6, 7}, {0, 1}, 1},
      {0x203, {6, 7, 2}, {0, 1, 2}, 2},
      // A default button beyond the set gets no focus.
      {0x204, {6, 7}, {0, 1}, -1},
      {0x300, {1}, {0}, -1},
  };
  // Each expectation streams the flags in hex, so a failure names its case.
  for (const auto& c : cases) {
    const MessageDialogModel model = BuildMessageDialog("t", "c", c.flags, FixedSize(10, 10));
    EXPECT_EQ(Results(model), c.results) << std::hex << c.flags;
    EXPECT_EQ(model.tabOrder, c.tabOrder) << std::hex << c.flags;
    EXPECT_EQ(model.focusButton, c.focus) << std::hex << c.flags;
  }
}

TEST(MessageDialog, CaptionsAndIcons) {
  const MessageDialogModel yesNo = BuildMessageDialog("t", "c", 0x124, FixedSize(10, 10));
  ASSERT_EQ(yesNo.buttons.size(), 2u);
  EXPECT_EQ(yesNo.buttons[0].caption, Gbk("是"));
  EXPECT_EQ(yesNo.buttons[1].caption, Gbk("否"));
  EXPECT_EQ(yesNo.icon, DialogIcon::Question);
  EXPECT_EQ(yesNo.DefaultResult(), kIdNo);
  EXPECT_EQ(yesNo.fontName, Gbk("宋体"));
  EXPECT_EQ(yesNo.fontPointSize, 9);

  const MessageDialogModel all = BuildMessageDialog("t", "c", 0x2, FixedSize(10, 10));
  const MessageDialogModel yesNoCancel = BuildMessageDialog("t", "c", 0x3, FixedSize(10, 10));
  const MessageDialogModel okCancel = BuildMessageDialog("t", "c", 0x1, FixedSize(10, 10));
  std::vector<std::string> captions;
  // The captions of three sets are collected in one list and converted from GBK to UTF-8, so they
  // compare against the literals here.
  for (const auto* m : {&okCancel, &all, &yesNoCancel})
    for (const auto& b : m->buttons) captions.push_back(Utf8FromGbk(b.caption));
  EXPECT_EQ(captions,
            (std::vector<std::string>{"确定", "取消", "终止", "重试", "忽略", "是", "否", "取消"}));

  // Per this table, 0x10 to 0x40 give the four icons, while 0x00 and 0x50 give none.
  const struct {
    uint32_t flags;
    DialogIcon icon;
  } icons[] = {{0x00, DialogIcon::None},        {0x10, DialogIcon::Error},
               {0x20, DialogIcon::Question},    {0x30, DialogIcon::Warning},
               {0x40, DialogIcon::Information}, {0x50, DialogIcon::None}};
  for (const auto& c : icons)
    EXPECT_EQ(BuildMessageDialog("t", "c", c.flags, FixedSize(1, 1)).icon, c.icon) << c.flags;
}

TEST(MessageDialog, GeometryFollowsTheMeasuredText) {
  // No icon, one button wider than the text.
  const MessageDialogModel small = BuildMessageDialog("abc", "c", 0, FixedSize(18, 12));
  // The 65 px button is wider than the 18 px text, so it sets the width: 16 + 65 + 16 = 97. The
  // height is 10 above, 12 of text, 10 before the button, 23 of button and 10 below, 65 in all.
  EXPECT_EQ(small.clientWidth, 97);
  EXPECT_EQ(small.clientHeight, 65);
  EXPECT_EQ(small.textBounds, (DialogRect{16, 10, 18, 12}));
  EXPECT_EQ(small.iconBounds, DialogRect{});
  EXPECT_EQ(small.buttons[0].bounds, (DialogRect{16, 32, 65, 23}));

  // Question icon with a wide, low text: the icon sets the height.
  const MessageDialogModel wide = BuildMessageDialog("t", "c", 0x124, FixedSize(300, 12));
  // The width is 16 + 32 icon + 8 + 300 text + 16 = 372. The icon runs from 10 to 42, and the
  // buttons start 15 below at 57 and end at 80; 10 more gives 90. The two buttons, 65 + 8 + 65 =
  // 138 wide, are centred at (372 - 138) / 2 = 117.
  EXPECT_EQ(wide.clientWidth, 372);
  EXPECT_EQ(wide.clientHeight, 90);
  EXPECT_EQ(wide.iconBounds, (DialogRect{16, 10, 32, 32}));
  EXPECT_EQ(wide.textBounds, (DialogRect{56, 15, 300, 12}));
  EXPECT_EQ(wide.buttons[0].bounds, (DialogRect{117, 57, 65, 23}));
  EXPECT_EQ(wide.buttons[1].bounds, (DialogRect{190, 57, 65, 23}));

  // Icon with a tall text: the text sets the height; three buttons set the width.
  const MessageDialogModel tall = BuildMessageDialog("t", "c", 0x33, FixedSize(100, 60));
  EXPECT_EQ(tall.clientWidth, 243);   // 3 * 65 + 2 * 8 + 32
  EXPECT_EQ(tall.clientHeight, 118);  // 65 + 30 + 23
  EXPECT_EQ(tall.textBounds, (DialogRect{56, 15, 100, 60}));
  // Buttons that fill the width start at the left margin, each 73 px (65 plus an 8 px gap) after
  // the one before: 16, 89, 162.
  EXPECT_EQ(tall.buttons[0].bounds.left, 16);
  EXPECT_EQ(tall.buttons[2].bounds, (DialogRect{162, 85, 65, 23}));
}

TEST(MessageDialog, ShownThroughTheUserInterface) {
  testing::RecordingUserInterface ui;
  // Only one answer is scripted: the first dialog takes it, and the second falls back to the
  // model's default.
  ui.ScriptAnswers({kIdYes});
  // The first line is five double-byte characters, ten GBK bytes, which the fake measures as 60
  // px; two lines make 24 px. The 56 px left edge shows that 0x24 brings an icon.
  const std::string text = Gbk("是否继续？\n第二行");
  EXPECT_EQ(ShowMessageDialog(&ui, text, Gbk("提示"), 0x24), kIdYes);
  // Unscripted: the focused button.
  EXPECT_EQ(MessageDialog(&ui, text, Gbk("提示"), 0x124), kIdNo);
  ASSERT_EQ(ui.dialogs.size(), 2u);
  EXPECT_EQ(ui.dialogs[0].text, text);
  EXPECT_EQ(ui.dialogs[0].caption, Gbk("提示"));
  // The fake measures 6 px per byte of the longest line and 12 per line.
  EXPECT_EQ(ui.dialogs[0].textBounds, (DialogRect{56, 15, 60, 24}));
  // Only ShowMessageDialog pumps messages, and before the box.
  EXPECT_EQ(ui.events, (std::vector<std::string>{"pump", "dialog", "dialog"}));
}

TEST(MessageDialog, ErrorBoxesAndTheSilentAbort) {
  testing::RecordingUserInterface ui;
  ShowErrorDialog(&ui, Gbk("导入信息价失败："), Gbk("错误"));
  // ShowErrorAndAbort shows its box before throwing EAbort, so both calls leave a recorded dialog.
  EXPECT_THROW(ShowErrorAndAbort(&ui, "bad", Gbk("错误")), EAbort);
  ASSERT_EQ(ui.dialogs.size(), 2u);
  for (const auto& d : ui.dialogs) {
    EXPECT_EQ(d.icon, DialogIcon::Error);
    ASSERT_EQ(d.buttons.size(), 1u);
    EXPECT_EQ(d.buttons[0].caption, Gbk("确定"));
  }
  EXPECT_EQ(ui.dialogs[1].text, "bad");
  // The abort carries what the box said, so a report line or the log that
  // names the failure gives that reason.
  try {
    ShowErrorAndAbort(&ui, Gbk("所选择的文件不是信息价文件."), "y");
    ADD_FAILURE() << "no abort";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), Gbk("所选择的文件不是信息价文件."));
  }
}

// With a null user interface nothing is shown, and each call returns the model's default: 0x124
// focuses No, 0x4 gives Yes and 0x1 gives OK.
TEST(MessageDialog, WithoutUserInterfaceTheDefaultAnswers) {
  EXPECT_EQ(MessageDialog(nullptr, "t", "c", 0x124), kIdNo);
  EXPECT_EQ(MessageDialog(nullptr, "t", "c", 0x4), kIdYes);
  EXPECT_EQ(ShowMessageDialog(nullptr, "t", "c", 0x1), kIdOk);
  // No valid default: the first button in tab order, Cancel for OK/Cancel.
  EXPECT_EQ(MessageDialog(nullptr, "t", "c", 0x301), kIdCancel);
  EXPECT_THROW(ShowErrorAndAbort(nullptr, "t", "c"), EAbort);
}

}  // namespace
}  // namespace xxj
