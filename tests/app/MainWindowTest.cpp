// The progress window's model: the bar, the two labels and the status line
// as the progress message drives them, and the running-host guard.

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/RunningHostGuard.h"
#include "app/UFrmMain.h"
#include "support/base/TextEncoding.h"
#include "support/services/Progress.h"
#include "testutil/RecordingUserInterface.h"

namespace xxj::testing {
namespace {

// Stands in for the window's view and records each callback's name in call order, so a test can
// check which repaints and message pumps one progress message causes and in what order.
class CountingView : public TfrmmainView {
 public:
  void Repaint() override { events.push_back("window"); }
  void RepaintActiveForm() override { events.push_back("active"); }
  void RepaintProgressBar() override { events.push_back("bar"); }
  void ProcessMessages() override { events.push_back("pump"); }
  std::vector<std::string> events;
};

// Packs the position into the high 16 bits and the total into the low 16. For example, WParam(5,
// 1000) is 5 << 16 | 1000 = 328680. The two values stay apart only while each is below 65536.
uint32_t WParam(uint32_t high, uint32_t low) {
  return high << 16 | low;
}

// The percentage is high over low, rounded to the nearest whole number with halves going to the
// even one: 5/1000 is 0.5 and gives 0, 15/1000 is 1.5 and gives 2, 25/1000 is 2.5 and gives 2,
// 985/1000 is 98.5 and gives 98, and 995/1000 is 99.5 and gives 100. A low word of 0 gives -1
// whatever the high word holds.
TEST(ProgressPercent, RoundsHalvesToEven) {
  struct Case {
    uint32_t high, low;
    int percent;
  };
  const Case cases[] = {
      {0, 1000, 0},    {5, 1000, 0},    {15, 1000, 2},   {25, 1000, 2},    {500, 1000, 50},
      {975, 1000, 98}, {985, 1000, 98}, {986, 1000, 99}, {995, 1000, 100}, {999, 1000, 100},
      {1, 1, 100},     {1, 3, 33},      {2, 3, 67},      {1, 8, 12},       {3, 8, 38},
      {0, 0, -1},      {7, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressPercent(WParam(c.high, c.low)), c.percent) << c.high << "/" << c.low;
  }
}

// The bar is visible at 98 per cent and hidden at 99 and 100. A later message at 0 per cent shows
// it again, so visibility follows the newest percentage rather than staying hidden once it has
// been hidden.
TEST(ProgressWindow, BarShowsUpTo98AndHidesAbove) {
  RecordingUserInterface ui;
  Tfrmmain window;
  EXPECT_FALSE(window.pgbMainVisible());
  window.WMImportProgress(ProgressWParam(980, 1000), "");
  EXPECT_TRUE(window.pgbMainVisible());
  EXPECT_EQ(window.pgbMainPosition(), 98);
  window.WMImportProgress(ProgressWParam(990, 1000), "");
  EXPECT_FALSE(window.pgbMainVisible());
  EXPECT_EQ(window.pgbMainPosition(), 99);
  window.WMImportProgress(WParam(0, 1000), "");
  EXPECT_TRUE(window.pgbMainVisible());
  EXPECT_EQ(window.pgbMainPosition(), 0);
  // A message without a position gives 100 per cent: the phase is closed.
  window.WMImportProgress(ProgressWParam(10, 10), "");
  EXPECT_FALSE(window.pgbMainVisible());
  EXPECT_EQ(window.pgbMainPosition(), 100);
  // A low word of 0 leaves the bar alone.
  window.WMImportProgress(WParam(5, 0), "");
  EXPECT_EQ(window.pgbMainPosition(), 100);
}

// The status label takes the text before the first "|". The name label takes the rest, with any
// later bars kept, so "深圳定额库|2018" stays whole. The application hint keeps the full text.
TEST(ProgressWindow, TextSplitsAtTheFirstBarAndDekNameStaysUntilHidden) {
  RecordingUserInterface ui;
  Tfrmmain window;
  EXPECT_EQ(window.Label1Caption(), Gbk("正在准备数据..."));
  EXPECT_FALSE(window.lblDekNameVisible());

  window.WMImportProgress(ProgressWParam(1, 2), Gbk("读取价格|深圳定额库|2018").c_str());
  EXPECT_EQ(window.Label1Caption(), Gbk("读取价格"));
  EXPECT_EQ(window.lblDekNameCaption(), Gbk("深圳定额库|2018"));
  EXPECT_TRUE(window.lblDekNameVisible());
  EXPECT_EQ(window.ApplicationHint(), Gbk("读取价格|深圳定额库|2018"));

  // "\x81\x7C" is one GBK character whose second byte is "|".
  window.WMImportProgress(ProgressWParam(1, 2),
                          "\x81\x7C"
                          "A|B");
  // The split walks GBK characters, not bytes: the "|" that is the second byte of the two-byte
  // character does not count, so the split falls at the later bar.
  EXPECT_EQ(window.Label1Caption(),
            "\x81\x7C"
            "A");
  EXPECT_EQ(window.lblDekNameCaption(), "B");
  // Sets the name label back to a known caption, so the next message can show that text without a
  // bar leaves it in place.
  window.WMImportProgress(ProgressWParam(1, 2), Gbk("读取价格|深圳定额库|2018").c_str());

  window.WMImportProgress(ProgressWParam(1, 2), Gbk("保存").c_str());
  EXPECT_EQ(window.Label1Caption(), Gbk("保存"));
  EXPECT_EQ(window.lblDekNameCaption(), Gbk("深圳定额库|2018"));
  EXPECT_TRUE(window.lblDekNameVisible());

  // An empty text empties the status label; no text leaves it.
  window.WMImportProgress(ProgressWParam(1, 1), "");
  EXPECT_EQ(window.Label1Caption(), "");
  // With a null text the status label takes the current application hint, as the hint set just
  // before shows.
  window.SetApplicationHint(Gbk("提示文字"));
  window.WMImportProgress(ProgressWParam(1, 2), nullptr);
  EXPECT_EQ(window.Label1Caption(), Gbk("提示文字"));
}

// The repaint of the active form and the bar comes at 30 and at 100 per cent but not at 31. The
// message pump runs for every message and always comes after any repaint.
TEST(ProgressWindow, RepaintsOnTensAndAlwaysPumpsMessages) {
  CountingView view;
  Tfrmmain window;
  window.SetView(&view);
  window.WMImportProgress(ProgressWParam(300, 1000), "a");
  EXPECT_EQ(view.events, (std::vector<std::string>{"active", "bar", "pump"}));
  view.events.clear();
  window.WMImportProgress(ProgressWParam(310, 1000), "b");
  window.WMImportProgress(ProgressWParam(1, 1), "c");  // 100 per cent
  EXPECT_EQ(view.events, (std::vector<std::string>{"pump", "active", "bar", "pump"}));
}

// Passing true replaces the caption with four blanks and the text, and passing false appends. Each
// call repaints the whole window once, which gives the two "window" events.
TEST(ProgressWindow, AppendStatusResetsToFourBlanksAndRepaints) {
  CountingView view;
  Tfrmmain window;
  window.SetView(&view);
  EXPECT_EQ(window.Panel1Caption(), Gbk("请稍等"));
  window.AppendStatus(Gbk("导入数据到2006版"), true);
  window.AppendStatus(Gbk("：库1"), false);
  EXPECT_EQ(window.Panel1Caption(), "    " + Gbk("导入数据到2006版：库1"));
  EXPECT_EQ(view.events, (std::vector<std::string>{"window", "window"}));
}

// PostProgress packs 500 of 1000 and hands it to the front end's HandleImportProgress. Only the
// forwarding subclass passes it on to the model, so the bar and both labels changing shows the
// full path.
TEST(ProgressWindow, PostProgressReachesTheMainWindowThroughTheFrontEnd) {
  // What a front end does: hand the message to the model.
  class Forwarding : public RecordingUserInterface {
   public:
    void HandleImportProgress(uint32_t wParam, const char* text) override {
      RecordingUserInterface::HandleImportProgress(wParam, text);
      window.WMImportProgress(wParam, text);
    }
    Tfrmmain window;
  } ui;
  PostProgress(&ui, Gbk("导入|定额库"), 500, 1000);
  EXPECT_EQ(ui.window.pgbMainPosition(), 50);
  EXPECT_EQ(ui.window.Label1Caption(), Gbk("导入"));
  EXPECT_EQ(ui.window.lblDekNameCaption(), Gbk("定额库"));
}

// The snapshot is scanned in order, and the first name that contains an edition's executable name
// in any letter case decides the year. "ZKPM2011" gives 2012, unmatched names such as 2013 and
// 2016 give 0, a name without ".EXE" gives 0, and "ZKPM2006.EXE.bak" matches because the test is
// for a substring.
TEST(RunningHost, FirstMatchingProcessDecidesBySubstring) {
  AppPrefix app;
  struct Case {
    std::vector<std::string> processes;
    int year;
  };
  const Case cases[] = {
      {{}, 0},
      {{"bash", "wineserver"}, 0},
      {{"zkpm2006.exe"}, 2006},
      {{"OLDZKPM2006.EXE"}, 2006},
      {{"ZKPM2011.exe"}, 2012},
      {{"ZKPM2012.EXE"}, 2012},
      {{"ZKPM2010.EXE"}, 2010},
      {{"zkpm2008.exe"}, 2008},
      {{"ZKPM2013.EXE", "ZKPM2016.EXE"}, 0},
      {{"ZKPM2006"}, 0},
      // Snapshot order decides, not the order of the table.
      {{"ZKPM2008.EXE", "ZKPM2012.EXE"}, 2008},
      {{"ZKPM2016.EXE", "ZKPM2006.EXE.bak"}, 2006},
  };
  for (const Case& c : cases) {
    app.machine.processNames = c.processes;
    EXPECT_EQ(FindRunningHostEdition(app.machine), c.year) << ::testing::PrintToString(c.processes);
  }
}

// Only a running edition that is found stops the entry: it returns true and shows exactly one box
// with a single button whose result is 1. The first call is checked to show no box, so the box
// counted later comes from the second call.
TEST(RunningHost, RunningEditionStopsTheEntryWithItsBox) {
  AppPrefix app;
  RecordingUserInterface ui;
  app.machine.processNames = {"ZKPM2016.EXE"};
  EXPECT_FALSE(StopForRunningHost(app.machine, &ui));
  EXPECT_TRUE(ui.dialogs.empty());

  app.machine.processNames = {"ZKPM2016.EXE", "ZKPM2006.EXE"};
  EXPECT_TRUE(StopForRunningHost(app.machine, &ui));
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].caption, Gbk("提示"));
  EXPECT_EQ(ui.dialogs[0].text,
            Gbk("Zenvo2006软件正在运行中，不允许升级。\r\n请退出计价软件后再安装。"));
  ASSERT_EQ(ui.dialogs[0].buttons.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].buttons[0].result, 1);
}

}  // namespace
}  // namespace xxj::testing
