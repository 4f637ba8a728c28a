// The console front end: message boxes, the progress line and the widths of
// Chinese text on a terminal.

#include <gtest/gtest.h>

#include <sstream>

#include "platform/Machine.h"
#include "support/base/TextEncoding.h"
#include "support/services/MessageDialog.h"
#include "testutil/TestPrefix.h"
#include "ui/console/ConsoleDialog.h"
#include "ui/console/ConsoleProgress.h"
#include "ui/console/ConsoleText.h"
#include "ui/console/ConsoleUserInterface.h"

namespace xxj {
namespace {

// Full-width characters count two columns and ASCII one: 定额库a is 3×2+1 = 7. FitToWidth stops
// before a character that would overflow: at 5 columns 定额 (4) fits but adding 库 would make 6.
TEST(ConsoleText, ChineseTakesTwoColumnsAndIsCutAtWholeCharacters) {
  EXPECT_EQ(DisplayWidth("abc"), 3);
  EXPECT_EQ(DisplayWidth("定额库a"), 7);
  EXPECT_EQ(DisplayWidth("（默认）"), 8);
  EXPECT_EQ(FitToWidth("定额库a", 5), "定额");
  EXPECT_EQ(FitToWidth("定额库a", 7), "定额库a");
  EXPECT_EQ(FitToWidth("ab", 0), "");
  // Both \r\n and a lone \r become \n.
  EXPECT_EQ(PrintableLines("a\r\nb\rc\n"), "a\nb\nc\n");
}

// Both texts are converted to GBK. The measuring function gives 6 units per byte and a height of
// 12, so the layout depends only on byte lengths.
MessageDialogModel Box(const char* text, const char* caption, uint32_t flags) {
  return BuildMessageDialog(Gbk(text), Gbk(caption), flags, [](const std::string& t) {
    return TextExtent{static_cast<int>(t.size()) * 6, 12};
  });
}

struct DialogRun {
  int result;
  std::string printed;
};

// typed is the entire input, and reading past its end behaves as end of input; returns the chosen
// button id and everything printed.
DialogRun Show(const MessageDialogModel& box, const std::string& typed, bool unattended) {
  std::istringstream in(typed);
  std::ostringstream out;
  ConsoleStreams streams{in, out, unattended};
  const int result = ShowConsoleDialog(box, streams);
  return {result, out.str()};
}

TEST(ConsoleDialog, OneButtonIsPrintedWithItsCaptionAndAsksNothing) {
  // With a single button there is no prompt and no input is read; the box is printed as
  // 【caption】text.
  const DialogRun run = Show(Box("有2个信息价文件已经安装!", "提示", kMbOk), "", false);
  EXPECT_EQ(run.result, kIdOk);
  EXPECT_EQ(run.printed, "【提示】有2个信息价文件已经安装!\n");
}

TEST(ConsoleDialog, SeveralButtonsAskUntilAnAnswerNamesOne) {
  // kMbDefButton2 makes 否 the default; the \r\n in the text prints as one newline.
  const MessageDialogModel box = Box("继续？\r\n第二行", "提示", kMbYesNo | kMbDefButton2);
  const struct {
    const char* typed;
    bool unattended;
    int result;
  } cases[] = {
      {"1\n", false, kIdYes}, {"否\n", false, kIdNo}, {"x\n7\n是\n", false, kIdYes},
      {"\n", false, kIdNo},  // empty: the default
      {"", false, kIdNo},    // end of input: the default
      {"1\n", true, kIdNo},  // unattended: the default, nothing read
  };
  for (const auto& c : cases) {
    const DialogRun run = Show(box, c.typed, c.unattended);
    EXPECT_EQ(run.result, c.result) << c.typed << c.unattended;
    // Answers may be a button's number or its label; x and 7 are rejected and asked again, and
    // (默认) marks the default.
    EXPECT_EQ(run.printed.rfind("【提示】继续？\n第二行\n  1 是  2 否（默认）\n", 0), 0u)
        << run.printed;
  }
  // A wrong answer is asked again.
  EXPECT_NE(Show(box, "x\n2\n", false).printed.find("请选择 [1-2]：请选择 [1-2]："),
            std::string::npos);
}

// The name is shown only when non-empty; the status's leading spaces do not appear in any printed
// line.
ProgressWindowState State(const char* label1, bool bar, int percent, const char* dekName = "") {
  ProgressWindowState state;
  state.caption = Gbk("正在导入：十月");
  state.status = Gbk("    导入数据到2016版");
  state.label1 = Gbk(label1);
  state.dekNameVisible = *dekName != '\0';
  state.dekName = Gbk(dekName);
  state.barVisible = bar;
  state.percent = percent;
  return state;
}

// The caption gets its own line, and each change then overwrites the progress line after \r. The
// bar has 20 cells, so 45% gives 9 '#' and 11 '-'. The first Break ends the line and the second
// prints nothing.
TEST(ConsoleProgress, OnATerminalOneLineRewritesItselfWithBarAndBothLabels) {
  std::ostringstream out;
  ConsoleProgress progress(out, true, 80);
  progress.Draw(State("正在打开定额库", false, 0, "深圳.Dek"));
  progress.Draw(State("正在打开定额库", false, 0, "深圳.Dek"));  // unchanged: not redrawn
  progress.Draw(State("生成信息价，请稍候", true, 45, "深圳.Dek"));
  // A shorter line blanks out the rest of the longer one before it.
  progress.Draw(State("正在保存", false, 0));
  progress.Break();
  progress.Break();
  const std::string longer =
      "[#########-----------]  45% 生成信息价，请稍候  深圳.Dek │ 导入数据到2016版";
  const std::string shorter = "正在保存 │ 导入数据到2016版";
  EXPECT_EQ(out.str(),
            "正在导入：十月\n"
            "\r正在打开定额库  深圳.Dek │ 导入数据到2016版"
            "\r" +
                longer + "\r" + shorter +
                std::string(DisplayWidth(longer) - DisplayWidth(shorter), ' ') + "\n");
  // The 48 columns are bar (22) + "  45% " (6) + 生成信息价，请稍候 (18) + "  深圳.Dek" (10), less 正在保存 (8).
  EXPECT_EQ(DisplayWidth(longer) - DisplayWidth(shorter), 48) << "blanks, one a column";
}

// The line is cut to columns−1, keeping the bar, then label1 and the name, and dropping the status
// first. At 30 columns the limit is 29; bar plus "100% " take 28, so no two-column character fits
// and nothing of the label shows.
TEST(ConsoleProgress, OnATerminalTheLineIsCutToTheWidthKeepingTheLabelsFirst) {
  const struct {
    int columns;
    const char* kept;  // what the cut line still shows
  } cases[] = {{30, ""}, {60, "生成信息价，请稍候  深圳"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    std::ostringstream out;
    ConsoleProgress progress(out, true, c.columns);
    progress.Draw(State("生成信息价，请稍候", true, 100, "深圳市建筑工程消耗量定额(2016).Dek"));
    // Skips the caption line, keeping only the progress line drawn after \r.
    const std::string line = out.str().substr(out.str().find('\r') + 1);
    EXPECT_LE(DisplayWidth(line), c.columns - 1);
    EXPECT_EQ(line.rfind(std::string("[####################] 100% ") + c.kept, 0), 0u) << line;
    EXPECT_EQ(line.find("导入数据"), std::string::npos) << "the status goes first: " << line;
  }
}

// Without a terminal there is no bar and no \r: a change of percent alone prints nothing, and a
// new caption is printed on its own line before the progress line.
TEST(ConsoleProgress, OtherwiseOneLinePerChangeOfTextAndNoBar) {
  std::ostringstream out;
  ConsoleProgress progress(out, false, 0);
  progress.Draw(State("生成信息价，请稍候", true, 10));
  progress.Draw(State("生成信息价，请稍候", true, 20));
  progress.Draw(State("正在保存，请稍候", false, 0));
  ProgressWindowState next = State("正在保存，请稍候", false, 0);
  next.caption = Gbk("正在导入：十一月");
  progress.Draw(next);
  progress.Break();
  EXPECT_EQ(out.str(),
            "正在导入：十月\n"
            "生成信息价，请稍候 │ 导入数据到2016版\n"
            "正在保存，请稍候 │ 导入数据到2016版\n"
            "正在导入：十一月\n"
            "正在保存，请稍候 │ 导入数据到2016版\n");
}

// The texts are converted for the terminal only when one of them changes;
// a change of any one after messages that moved the bar alone still shows.
TEST(ConsoleProgress, EachTextChangeShowsAfterBarOnlyMessages) {
  std::ostringstream out;
  ConsoleProgress progress(out, false, 0);
  ProgressWindowState state = State("生成信息价，请稍候", true, 10, "深圳.Dek");
  progress.Draw(state);
  // Percent only, so no line is printed for this Draw.
  state.percent = 20;
  progress.Draw(state);
  state.label1 = Gbk("正在保存，请稍候");
  progress.Draw(state);
  state.dekName = Gbk("广州.Dek");
  progress.Draw(state);
  // Hiding the name counts as a text change even though its text stays the same.
  state.dekNameVisible = false;
  progress.Draw(state);
  state.status = Gbk("    导入数据到2012版");
  progress.Draw(state);
  EXPECT_EQ(out.str(),
            "正在导入：十月\n"
            "生成信息价，请稍候  深圳.Dek │ 导入数据到2016版\n"
            "正在保存，请稍候  深圳.Dek │ 导入数据到2016版\n"
            "正在保存，请稍候  广州.Dek │ 导入数据到2016版\n"
            "正在保存，请稍候 │ 导入数据到2016版\n"
            "正在保存，请稍候 │ 导入数据到2012版\n");
}

struct SelectionRun {
  int result;
  std::string printed;
};

// A fresh prefix per call. The second package has dxc_Check set to "False" and is listed unmarked;
// the first keeps its defaults and is listed as checked.
SelectionRun ShowSelection(const std::string& typed, bool unattended, bool withRemark) {
  testing::TestPrefix prefix;
  TfrmXXJUnzip dialog(prefix.GetMachine(), nullptr);
  TPackageRow first;
  first.dxc_Name = Gbk("深圳市2026年10月信息价");
  TPackageRow second;
  second.dxc_Name = Gbk("十一月");
  second.dxc_ID = 1;
  second.dxc_Check = "False";
  dialog.dxTLFiles = {first, second};
  dialog.mmoRemark = withRemark ? Gbk("第一行\r\n第二行") : "";
  dialog.mmoRemarkVisible = withRemark;
  std::istringstream in(typed);
  std::ostringstream out;
  ConsoleUserInterface ui(in, out, {false, 80, unattended});
  const int result = ui.ShowModal(dialog);
  // ShowModal's return value must also be stored on the dialog as ModalResult.
  EXPECT_EQ(result, dialog.ModalResult);
  return {result, out.str()};
}

TEST(ConsoleSelection, ListsThePackagesWithTheirMarksAndTheRemarkThenAsks) {
  const SelectionRun run = ShowSelection("\n", false, true);
  EXPECT_EQ(run.result, kIdOk);
  EXPECT_EQ(run.printed,
            "信息价自动导入工具\n"
            "  [✓] 1  深圳市2026年10月信息价\n"
            "  [ ] 2  十一月\n"
            "说明：\n"
            "  第一行\n"
            "  第二行\n"
            "开始导入？[Y/n] ");
  // With the remark hidden, the 说明 section is left out entirely.
  EXPECT_EQ(ShowSelection("", false, false).printed.find("说明"), std::string::npos);
}

// Answers are matched without regard to case; end of input cancels, while unattended accepts
// without reading anything.
TEST(ConsoleSelection, AnswersStartOrLeaveTheImport) {
  const struct {
    const char* typed;
    bool unattended;
    int result;
  } cases[] = {
      {"y\n", false, kIdOk},     {"YES\n", false, kIdOk},
      {"n\n", false, kIdCancel}, {"x\nno\n", false, kIdCancel},  // asked again after a wrong answer
      {"", false, kIdCancel},  // no one answers: nothing is imported
      {"", true, kIdOk},       // unattended: accepted
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShowSelection(c.typed, c.unattended, false).result, c.result) << c.typed;
}

}  // namespace
}  // namespace xxj
