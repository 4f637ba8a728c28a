/*
 * Checks that the ASCII case helpers change only the letters A to Z and a to z, for char, char16_t
 * and char32_t units. It also checks that the folded comparison orders units by unsigned value, so
 * non-ASCII units sort after ASCII ones.
 */
#include "support/base/AsciiCase.h"

#include <gtest/gtest.h>

#include <string>

namespace xxj {
namespace {

TEST(AsciiCase, FoldsAsciiLettersOnly) {
  EXPECT_EQ(AsciiUpper('a'), 'A');
  EXPECT_EQ(AsciiUpper('z'), 'Z');
  EXPECT_EQ(AsciiLower('A'), 'a');
  EXPECT_EQ(AsciiLower('Z'), 'z');
  // '@', '[', '`' and '{' sit right beside the letter ranges, and the bytes above 0x7F are
  // negative as signed char; all of them must stay unchanged.
  for (const char c : std::string("@[`{_1 \xC1\xE1\x81")) {
    EXPECT_EQ(AsciiUpper(c), c) << int(c);
    EXPECT_EQ(AsciiLower(c), c) << int(c);
  }
  EXPECT_EQ(AsciiUpper(u'q'), u'Q');
  EXPECT_EQ(AsciiUpper(u'ｑ'), u'ｑ');  // a full-width letter stays
  EXPECT_EQ(AsciiLower(U'Q'), U'q');
}

TEST(AsciiCase, ComparesFoldedUnitsAsUnsignedNumbers) {
  const struct {
    std::string a, b;
    int order;
  } cases[] = {
      {"tXXj", "TXXJ", 0},   {"abc", "ABD", -1}, {"ab", "AB\x01", -1},
      {"", "", 0},           {"_", "a", 1},  // folded to upper case, "_" (0x5F) comes after "A"
      {"z", "\xD0\xC5", -1},                 // a GBK byte sorts after every ASCII one
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareFoldedAscii<char>(c.a, c.b), c.order) << c.a << " " << c.b;
    // Swapping the arguments must negate the result.
    EXPECT_EQ(CompareFoldedAscii<char>(c.b, c.a), -c.order) << c.b << " " << c.a;
  }
  EXPECT_EQ(CompareFoldedAscii<char16_t>(u"信息a", u"信息A"), 0);
  EXPECT_EQ(CompareFoldedAscii<char16_t>(u"z", u"信"), -1);
}

}  // namespace
}  // namespace xxj
