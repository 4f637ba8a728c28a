// The progress window drawn with Qt: its layout and texts, progress messages
// moving the bar and the labels, repaints at once and the message pump.

#include "ui/qt/QtMainWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include "QtTestSupport.h"
#include "support/base/TextEncoding.h"
#include "support/services/Progress.h"
#include "ui/qt/QtUserInterface.h"

namespace xxj {
namespace {

using testing::FontHasGlyphs;

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class QtMainWindowTest : public ::testing::Test {
 protected:
  QtMainWindowTest() {
    ui.Attach(model);
    ui.MainWidget()->Draw();
  }
  QtMainWindow& Window() { return *ui.MainWidget(); }

  Tfrmmain model;
  QtUserInterface ui;
};

TEST_F(QtMainWindowTest, LayoutAndInitialTexts) {
  QtMainWindow& w = Window();
  EXPECT_EQ(w.size(), QSize(583, 80));
  EXPECT_EQ(w.minimumSize(), w.maximumSize());  // fixed single border
  EXPECT_EQ(w.windowTitle(), QStringLiteral("自动导入信息价文件"));

  EXPECT_EQ(w.Panel1()->geometry(), QRect(0, 0, 583, 31));
  EXPECT_EQ(w.Panel1Caption()->text(), QStringLiteral("请稍等"));
  EXPECT_EQ(w.Panel1Caption()->font().pixelSize(), 12);
  EXPECT_EQ(w.Panel1Caption()->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));

  EXPECT_EQ(w.lblDekName()->parentWidget(), w.Panel1());
  EXPECT_EQ(w.lblDekName()->geometry(), QRect(141, 9, 425, 17));
  EXPECT_EQ(w.lblDekName()->text(), QStringLiteral("定额库名称"));
  EXPECT_TRUE(w.lblDekName()->isHidden());
  EXPECT_EQ(w.lblDekName()->layoutDirection(), Qt::RightToLeft);
  EXPECT_TRUE(w.lblDekName()->alignment() & Qt::AlignAbsolute);

  EXPECT_EQ(w.Label1()->text(), QStringLiteral("正在准备数据..."));
  EXPECT_EQ(w.Label1()->geometry(), QRect(0, 31, 583, 49));  // the bar is hidden
  EXPECT_EQ(w.Label1()->font().pixelSize(), 19);
  EXPECT_TRUE(w.Label1()->font().bold());
  EXPECT_EQ(w.Label1()->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
  EXPECT_TRUE(w.Label1()->alignment() & Qt::AlignHCenter);
  EXPECT_TRUE(FontHasGlyphs(*w.Label1(), w.Label1()->text()));

  EXPECT_EQ(w.pgbMain()->geometry(), QRect(0, 64, 583, 16));
  EXPECT_EQ(w.pgbMain()->minimum(), 0);
  EXPECT_EQ(w.pgbMain()->maximum(), 100);
  EXPECT_TRUE(w.pgbMain()->isHidden());
}

TEST_F(QtMainWindowTest, ProgressMessagesMoveTheBarAndSplitTheText) {
  QtMainWindow& w = Window();
  w.show();
  PostProgress(&ui, Gbk("正在打开定额库|深圳建筑工程消耗量标准.Dek"), 5, 10);
  EXPECT_TRUE(w.pgbMain()->isVisible());
  EXPECT_EQ(w.pgbMain()->value(), 50);
  EXPECT_EQ(w.Label1()->geometry(), QRect(0, 31, 583, 33));  // above the bar
  EXPECT_EQ(w.Label1()->text(), QStringLiteral("正在打开定额库"));
  EXPECT_TRUE(w.lblDekName()->isVisible());
  EXPECT_EQ(w.lblDekName()->text(), QStringLiteral("深圳建筑工程消耗量标准.Dek"));
  testing::SaveScreenshot(w, "progress-window-with-library");

  // A text without "|" replaces Label1 only; 99 per cent hides the bar.
  PostProgress(&ui, Gbk("生成信息价，请稍候"), 990, 1000);
  EXPECT_FALSE(w.pgbMain()->isVisible());
  EXPECT_EQ(w.Label1()->geometry(), QRect(0, 31, 583, 49));
  EXPECT_EQ(w.Label1()->text(), QStringLiteral("生成信息价，请稍候"));
  EXPECT_TRUE(w.lblDekName()->isVisible());
  EXPECT_EQ(w.lblDekName()->text(), QStringLiteral("深圳建筑工程消耗量标准.Dek"));

  PostProgress(&ui, Gbk("正在导入"), 98, 100);
  EXPECT_TRUE(w.pgbMain()->isVisible());
  EXPECT_EQ(w.pgbMain()->value(), 98);
  // Closing a phase: no position, an empty text.
  PostProgressPosition(&ui, 10, 10);
  EXPECT_FALSE(w.pgbMain()->isVisible());
  EXPECT_EQ(w.Label1()->text(), QString());
}

TEST_F(QtMainWindowTest, ProgressLetsPendingEventsThrough) {
  Window().show();
  bool handled = false;
  QMetaObject::invokeMethod(
      qApp, [&handled] { handled = true; }, Qt::QueuedConnection);
  PostProgress(&ui, Gbk("正在导入"), 1, 10);
  // Posted before the message, handled inside it: the window stays alive
  // while the import runs on the GUI thread.
  EXPECT_TRUE(handled);
}

TEST_F(QtMainWindowTest, WholeTensRepaintTheActiveWindowAtOnce) {
  Window().show();
  QWidget box;  // another window that has the focus, as a box would
  box.show();
  box.activateWindow();
  for (int i = 0; i < 100 && !box.isActiveWindow(); ++i) QApplication::processEvents();
  ASSERT_TRUE(box.isActiveWindow());
  QApplication::processEvents();  // the paint of showing the box is not counted
  PaintCounter counter(box);
  PostProgress(&ui, Gbk("正在导入"), 3, 10);  // 30 per cent
  EXPECT_EQ(counter.paints, 1);
  PostProgress(&ui, Gbk("正在导入"), 35, 100);  // 35 per cent: no repaint of other windows
  EXPECT_EQ(counter.paints, 1);
}

TEST_F(QtMainWindowTest, StatusAndCaptionRepaintAtOnce) {
  QtMainWindow& w = Window();
  w.show();
  QApplication::processEvents();
  PaintCounter counter(w);
  model.AppendStatus(Gbk("导入数据到2016版"), true);
  // Painted inside the call, not at the next turn of the event loop.
  EXPECT_GT(counter.paints, 0);
  EXPECT_EQ(w.Panel1Caption()->text(), QStringLiteral("    导入数据到2016版"));
  model.AppendStatus(Gbk("：深圳"), false);
  EXPECT_EQ(w.Panel1Caption()->text(), QStringLiteral("    导入数据到2016版：深圳"));

  const int before = counter.paints;
  model.SetCaption(Gbk("正在导入：2026年10月"));
  EXPECT_GT(counter.paints, before);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("正在导入：2026年10月"));
}

}  // namespace
}  // namespace xxj
