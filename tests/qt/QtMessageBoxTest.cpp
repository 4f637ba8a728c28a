/*
 * Tests the Qt message box against the layout model that BuildMessageDialog computes. Model turns
 * UTF-8 test strings into GBK and builds the model with MeasureMessageText, and those measurements
 * in the 12-pixel Songti font are checked on their own. Each QtMessageBox is built from a model
 * and must match its client size, text, icon and button rectangles. RunAnswered shows the box
 * modally, and WhenModalShown runs the given input once the box is up, so clicks, keys and closing
 * act inside Run, which returns the answer's id.
 */
#include "ui/qt/QtMessageBox.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QTest>

#include "QtTestSupport.h"
#include "support/base/TextEncoding.h"
#include "ui/qt/QtText.h"

namespace xxj {
namespace {

using testing::FontHasGlyphs;
using testing::SaveScreenshot;
using testing::WhenModalShown;

// The test texts are written in UTF-8, but the model takes GBK. MeasureMessageText is passed in so
// that the layout is computed with the same font the Qt box draws with.
MessageDialogModel Model(const char* utf8Text, const char* utf8Caption, uint32_t flags) {
  return BuildMessageDialog(Gbk(utf8Text), Gbk(utf8Caption), flags, MeasureMessageText);
}

// DialogRect's left, top, width and height map directly onto QRect's constructor arguments.
QRect RectOf(const DialogRect& r) {
  return {r.left, r.top, r.width, r.height};
}

// Shows the box modally, lets answer act on it through input events and
// returns the box's result.
int RunAnswered(const MessageDialogModel& model, std::function<void(QtMessageBox&)> answer) {
  QtMessageBox box(model);
  // The callback is registered before Run, so it fires inside Run once the modal box is shown. The
  // assertion makes sure the shown widget is this box and not some other modal widget.
  WhenModalShown([&box, &answer](QWidget& shown) {
    ASSERT_EQ(&shown, &box);
    answer(box);
  });
  // Run returns only after answer has closed the box one way or another.
  return box.Run();
}

TEST(QtMessageBox, SongtiResolvesToAChineseFont) {
  // A font asked for at 12 pixels must also report 12 pixels.
  const QFont font = SongtiFont(12);
  const QFontInfo info(font);
  // The font itself holds the glyphs: Chinese needs no fallback font.
  const QRawFont raw = QRawFont::fromFont(font);
  // Each character of the box texts and button captions is looked up in the raw font itself,
  // because QFont's fallback could hide a missing glyph.
  for (const char32_t c : QStringLiteral("信息价文件已经安装确定取消").toUcs4())
    EXPECT_TRUE(raw.supportsCharacter(c)) << "U+" << std::hex << static_cast<uint32_t>(c)
                                          << " in " << info.family().toStdString();
  EXPECT_EQ(info.pixelSize(), 12);
}

TEST(QtMessageBox, MeasuresLinesAndTabsInTheBoxFont) {
  const TextExtent one = MeasureMessageText(Gbk("有2个信息价文件已经安装!"));
  // The second line follows a Windows "\r\n" break, as the program's texts use.
  const TextExtent two = MeasureMessageText(Gbk("有2个信息价文件已经安装!\r\n第二行"));
  const TextExtent tab = MeasureMessageText("a\tb");
  const QFontMetrics metrics(SongtiFont(12));
  EXPECT_EQ(one.height, metrics.height());
  // The first line takes metrics.height() and each further line adds lineSpacing().
  EXPECT_EQ(two.height, metrics.height() + metrics.lineSpacing());
  EXPECT_EQ(two.width, one.width);  // the longer line decides
  // A tab is expanded to more than the width of one space.
  EXPECT_GT(tab.width, MeasureMessageText("a b").width);
  // Eleven Chinese characters at 12 px and three narrow ones.
  EXPECT_GE(one.width, 11 * 12);
}

// The cases cover an OK-only box, an error icon with a two-line text holding a tab, three buttons
// with the second as default, and a warning with Retry and Cancel.
TEST(QtMessageBox, DrawsTheModelsGeometryAndTexts) {
  const struct {
    const char* text;
    uint32_t flags;
  } cases[] = {
      {"有2个信息价文件已经安装!", kMbOk},
      {"导入信息价失败：文件已损坏\r\n第二行\t带制表符", kMbIconError},
      {"是否继续？", kMbIconQuestion | kMbYesNoCancel | kMbDefButton2},
      {"重试？", kMbIconWarning | kMbRetryCancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const MessageDialogModel model = Model(c.text, "提示", c.flags);
    QtMessageBox box(model);
    box.show();
    // The client size comes from the model: layout is computed once in BuildMessageDialog, and the
    // Qt box only places widgets where the model says.
    EXPECT_EQ(box.size(), QSize(model.clientWidth, model.clientHeight));
    EXPECT_EQ(box.minimumSize(), box.maximumSize());  // fixed border
    EXPECT_EQ(box.windowTitle(), QStringLiteral("提示"));
    EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(box.isModal());
    EXPECT_EQ(box.TextLabel()->geometry(), RectOf(model.textBounds));
    EXPECT_EQ(static_cast<QLabel*>(box.TextLabel())->text(),
              QStringFromGbk(model.text));
    // The word-wrapping label breaks the text only where it breaks itself.
    const QFontMetrics metrics(box.TextLabel()->font());
    // Wrapping the text at the model's text width, with an ample 1000-pixel height, gives the
    // height the label needs. That height must fit inside the model's bounds.
    const QRect wrapped = metrics.boundingRect(
        QRect(0, 0, model.textBounds.width, 1000),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs,
        QStringFromGbk(model.text));
    EXPECT_LE(wrapped.height(), model.textBounds.height);
    EXPECT_TRUE(FontHasGlyphs(*box.TextLabel(), QStringFromGbk(model.text)));

    // An icon label exists exactly when the model has an icon, so the OK-only case has none.
    ASSERT_EQ(box.IconLabel() != nullptr, model.icon != DialogIcon::None);
    if (box.IconLabel() != nullptr) {
      EXPECT_EQ(box.IconLabel()->geometry(), RectOf(model.iconBounds));
    }
    // The buttons keep the model's order, so the index in Buttons matches the index in
    // model.buttons.
    ASSERT_EQ(box.Buttons().size(), model.buttons.size());
    for (size_t i = 0; i < model.buttons.size(); ++i) {
      EXPECT_EQ(box.Buttons()[i]->geometry(), RectOf(model.buttons[i].bounds));
      EXPECT_EQ(box.Buttons()[i]->text(), QStringFromGbk(model.buttons[i].caption));
      EXPECT_TRUE(FontHasGlyphs(*box.Buttons()[i], box.Buttons()[i]->text()));
    }
  }
}

TEST(QtMessageBox, TabOrderAndFocusFollowTheModel) {
  // OK/Cancel puts Cancel first in tab order: without a default button in
  // the set, the focus starts there.
  EXPECT_EQ(RunAnswered(Model("继续？", "提示", kMbOkCancel | kMbDefButton3),
                        [](QtMessageBox& b) {
                          // Index 1 is Cancel in the OK/Cancel set.
                          EXPECT_TRUE(b.Buttons()[1]->hasFocus());
                          // Enter goes to the focused widget, so the answer is Cancel's id.
                          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                        }),
            kIdCancel);

  // Yes/No/Cancel with the second button default: the focus is on 否, Tab
  // goes on to 取消 and Enter takes the focused button.
  const int result =
      RunAnswered(Model("继续？", "提示", kMbYesNoCancel | kMbDefButton2), [](QtMessageBox& b) {
        EXPECT_TRUE(b.Buttons()[1]->hasFocus());
        QTest::keyClick(&b, Qt::Key_Tab);
        EXPECT_TRUE(b.Buttons()[2]->hasFocus());
        QTest::keyClick(&b, Qt::Key_Backtab);
        // Backtab brings the focus back to 否, so Enter answers kIdNo rather than the Cancel id of
        // the button last reached with Tab.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      });
  EXPECT_EQ(result, kIdNo);
}

TEST(QtMessageBox, ResultsOfClicksKeysAndClosing) {
  const MessageDialogModel yesNo = Model("继续？", "提示", kMbIconQuestion | kMbYesNo);
  // Index 1 is 否 in a Yes/No set.
  EXPECT_EQ(RunAnswered(yesNo,
                        [](QtMessageBox& b) { QTest::mouseClick(b.Buttons()[1], Qt::LeftButton); }),
            kIdNo);
  EXPECT_EQ(RunAnswered(yesNo,
                        [](QtMessageBox& b) { QTest::mouseClick(b.Buttons()[0], Qt::LeftButton); }),
            kIdYes);
  // Closing the window or Escape answers 2, whatever the buttons.
  EXPECT_EQ(RunAnswered(yesNo, [](QtMessageBox& b) { b.close(); }), kIdCancel);
  // Escape answers kIdCancel even though Yes/No has no Cancel button.
  EXPECT_EQ(RunAnswered(yesNo, [](QtMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }),
            kIdCancel);
}

TEST(QtMessageBox, ScreenshotsOfTheSummaryAndTheErrorBox) {
  const MessageDialogModel summary = Model("有2个信息价文件已经安装!", "提示", kMbOk);
  RunAnswered(summary, [](QtMessageBox& b) {
    // The screenshot is taken while the box is shown modally, before the click closes it.
    SaveScreenshot(b, "summary-box");
    QTest::mouseClick(b.Buttons()[0], Qt::LeftButton);
  });
  const MessageDialogModel error =
      Model("导入信息价失败：文件“深圳2019年12月.xxj”不是信息价文件", "错误", kMbIconError);
  const int result = RunAnswered(error, [](QtMessageBox& b) {
    SaveScreenshot(b, "error-box");
    // With a single OK button, Enter answers kIdOk.
    QTest::keyClick(&b, Qt::Key_Return);
  });
  EXPECT_EQ(result, kIdOk);
}

}  // namespace
}  // namespace xxj
