/*
 * Checks how PostProgress and PostProgressPosition pack a position and a text into what
 * RecordingUserInterface records. Per these cases, the word carries 1000 in its low half and the
 * position in thousandths, rounded down, in its high half. Any position outside 1 to total - 1
 * sends 1 and 1 instead. The text is cut to at most 254 GBK bytes, without splitting a double-byte
 * character.
 */
#include "support/services/Progress.h"

#include <gtest/gtest.h>

#include "support/base/TextEncoding.h"
#include "testutil/RecordingUserInterface.h"

namespace xxj {
namespace {

TEST(Progress, PositionEncoding) {
  // For example, 1 of 3 gives 333 thousandths. The 2147483646 case expects 999, so the product
  // with 1000 must not overflow 32 bits.
  const struct {
    int position, total;
    uint16_t low, high;
  } cases[] = {
      {5, 10, 1000, 500},
      {1, 3, 1000, 333},
      {29, 100, 1000, 290},
      {999, 1000, 1000, 999},
      {1, 1000000, 1000, 0},
      {2147483646, 2147483647, 1000, 999},
      // No position: the window hides its bar.
      {10, 10, 1, 1},
      {0, 10, 1, 1},
      {5, 0, 1, 1},
      {11, 10, 1, 1},
      {-1, 10, 1, 1},
      {1, 1, 1, 1},
  };
  testing::RecordingUserInterface ui;
  for (const auto& c : cases) PostProgress(&ui, "x", c.position, c.total);
  ASSERT_EQ(ui.progress.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(ui.progress[i].Low(), cases[i].low) << cases[i].position << "/" << cases[i].total;
    EXPECT_EQ(ui.progress[i].High(), cases[i].high) << cases[i].position << "/" << cases[i].total;
  }
}

TEST(Progress, TextReachesTheWindowCutAt254Bytes) {
  testing::RecordingUserInterface ui;
  const std::string text = Gbk("正在打开定额库|") + "A.Dek";
  PostProgress(&ui, text, 4, 4);
  PostProgressPosition(&ui, 1, 1);
  PostProgress(&ui, std::string(300, 'a'), 1, 2);
  // A double-byte character across the limit is left out whole.
  const std::string straddling = std::string(253, 'b') + Gbk("价格");
  PostProgress(&ui, straddling, 1, 2);
  const std::string fitting = std::string(252, 'c') + Gbk("价格");
  PostProgress(&ui, fitting, 1, 2);

  ASSERT_EQ(ui.progress.size(), 5u);
  EXPECT_EQ(ui.progress[0].text, text);
  EXPECT_EQ(ui.progress[1].text, "");
  // A position-only post sends no text; 1 of 1 is out of range, so the word is the 1/1 of a hidden
  // bar.
  EXPECT_EQ(ui.progress[1].wParam, 0x00010001u);
  EXPECT_EQ(ui.progress[2].text, std::string(254, 'a'));
  EXPECT_EQ(ui.progress[3].text, std::string(253, 'b'));
  // 252 bytes plus the two-byte first character reach exactly 254; the second character would pass
  // the limit, so it is dropped.
  EXPECT_EQ(ui.progress[4].text, std::string(252, 'c') + Gbk("价"));
}

}  // namespace
}  // namespace xxj
