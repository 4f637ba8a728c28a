/*
 * Checks byte-string helpers that treat text as GBK: searching, replacing, splitting, trimmed
 * comparison, number parsing, rounding to decimal digits, and masking passwords in UTF-16
 * connection strings.
 */
#include "support/base/TextRoutines.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

// PosText returns a 1-based byte position, or 0 when there is no match or the pattern is empty;
// passing true ignores ASCII case. 库 is found at 5 because 定额 takes four bytes.
TEST(TextRoutines, PosText) {
  EXPECT_EQ(PosText("JAN", "YAVG,JAN", false), 6);
  EXPECT_EQ(PosText("jan", "YAVG,JAN", false), 0);
  EXPECT_EQ(PosText("jan", "YAVG,JAN", true), 6);
  EXPECT_EQ(PosText("Y", "YAVG", true), 1);
  EXPECT_EQ(PosText("", "YAVG", true), 0);
  EXPECT_EQ(PosText("YAVGX", "YAVG", true), 0);
  EXPECT_EQ(PosText(Gbk("库"), Gbk("定额库"), true), 5);
}

// Matches are taken left to right without overlap: "||||" gives two line breaks and the lone
// trailing "|" stays; an empty pattern changes nothing.
TEST(TextRoutines, ReplaceAll) {
  EXPECT_EQ(ReplaceAll("a||b||||c|", "||", "\r\n"), "a\r\nb\r\n\r\nc|");
  EXPECT_EQ(ReplaceAll("C:\\A\\Bin\\bin\\", "\\Bin", "\\X\\Bin"), "C:\\A\\X\\Bin\\bin\\");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

// FindInGbk returns a 0-based offset and matches only at character boundaries; in \x81||a|| the
// boundaries are 0, 2, 3 and 4, so the first match is at 4.
TEST(TextRoutines, FindInGbkSkipsTrailBytes) {
  EXPECT_EQ(FindInGbk("a|b", "|"), 1u);
  EXPECT_EQ(FindInGbk("\x81\x7C|", "|"), 2u);  // 0x81 0x7C is one character
  EXPECT_EQ(FindInGbk("\x95\x5C", "\\"), std::string_view::npos);
  EXPECT_EQ(FindInGbk("\x81", "|"), std::string_view::npos);  // a cut lead byte
  EXPECT_EQ(FindInGbk("", "|"), std::string_view::npos);
  EXPECT_EQ(FindInGbk("\x81||a||", "||"), 4u);  // the first "|" is a trail byte
  EXPECT_EQ(FindInGbk("a||b||", "||", 2), 4u);
}

// Blanks and control bytes are trimmed from both ends and ASCII case is ignored, so " \x01" equals
// the empty text.
TEST(TextRoutines, SameTextTrimmed) {
  EXPECT_TRUE(SameTextTrimmed("  C:\\Host\\ \t\r\n", "c:\\host\\"));
  EXPECT_TRUE(SameTextTrimmed("", " \x01"));
  EXPECT_FALSE(SameTextTrimmed("C:\\Host", "C:\\Host2"));
  EXPECT_FALSE(SameTextTrimmed("a b", "ab"));
  // Only ASCII letters fold: a GBK byte is not a blank.
  EXPECT_FALSE(SameTextTrimmed(Gbk("价"), Gbk("价") + "\xA1"));
}

// SplitText replaces the list's content. One delimiter at the end yields no empty last piece,
// while one at the start yields an empty first piece when keepEmpty is set; pieces are not
// trimmed.
TEST(TextRoutines, SplitText) {
  using List = std::vector<std::string>;
  const struct {
    const char* text;
    const char* delimiter;
    bool keepEmpty;
    List pieces;
  } cases[] = {
      {"JAN||FEB", "|", false, {"JAN", "FEB"}},
      {"JAN||FEB", "|", true, {"JAN", "", "FEB"}},
      {"a||b||", "||", true, {"a", "b"}},
      {"a||||b", "||", true, {"a", "", "b"}},
      {"||a", "||", true, {"", "a"}},
      {"||a", "||", false, {"a"}},
      {"a,", ",", true, {"a"}},
      {",", ",", true, {""}},
      {",", ",", false, {}},
      {" a ", ",", false, {" a "}},
      {"abc", "", true, {"abc"}},
  };
  for (const auto& c : cases) {
    List list{"old"};
    SplitText(c.text, c.delimiter, list, c.keepEmpty);
    EXPECT_EQ(list, c.pieces) << '"' << c.text << "\" at \"" << c.delimiter << '"';
  }
  // A blank text leaves the list as it was.
  List list{"old"};
  SplitText(" \t", ",", list, true);
  EXPECT_EQ(list, List{"old"});
}

TEST(TextRoutines, TryParseNumbers) {
  int32_t i = 0;
  EXPECT_TRUE(TryParseInt(" -0x1f", i));
  EXPECT_EQ(i, -31);
  EXPECT_FALSE(TryParseInt("12a", i));
  double d = 0;
  EXPECT_TRUE(TryParseFloat("1.25e2", d));
  EXPECT_EQ(d, 125);
  for (const char* bad : {"e5", "E5", "", "12,5", "1.2x"})
    EXPECT_FALSE(TryParseFloat(bad, d)) << bad;
}

TEST(TextRoutines, RoundToDigits) {
  const struct {
    int digits;
    double x, result;
  } cases[] = {
      {2, 2.345, 2.35},       {2, -2.345, -2.35}, {2, 1.005, 1.01}, {0, 2.5, 3},
      {-1, -2.5, -3},         {3, 0.0004999, 0},  {2, 5e-8, 0},     {2, -5e-8, 0},
      {4, 12.34565, 12.3457}, {2, 1e15, 1e15},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(RoundToDigits(c.digits, c.x), c.result) << c.digits << " " << c.x;
  // A tiny negative value rounds to positive zero, not minus zero.
  EXPECT_FALSE(std::signbit(RoundToDigits(2, -5e-8)));
}

// The password of a connection string is masked, whatever the key's case
// and form; a key that only ends like one, and the text around, stay.
TEST(TextRoutines, WithoutPasswords) {
  // Braced or quoted values are masked whole, semicolons inside included; blanks around the equals
  // sign are allowed, and an empty value still gets the mask.
  const struct {
    std::u16string text, masked;
  } cases[] = {
      {u"开始导入到定额库：Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\a.mdb;Persist "
       u"Security Info=False;Jet OLEDB:Database Password=松柏竹梅兰菊",
       u"开始导入到定额库：Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\a.mdb;Persist "
       u"Security Info=False;Jet OLEDB:Database Password=***"},
      {u"Driver={Microsoft Access Driver (*.mdb)};Dbq=C:\\a.mdb;PWD=松柏;ReadOnly=1",
       u"Driver={Microsoft Access Driver (*.mdb)};Dbq=C:\\a.mdb;PWD=***;ReadOnly=1"},
      {u"Pwd = {a;b}=c;Uid=x", u"Pwd = ***=c;Uid=x"},
      {u"password='x;y' end", u"password=*** end"},
      {u"Pwd=", u"Pwd=***"},
      {u"SwordPwd=1;Passwordless=2;XPassword=3", u"SwordPwd=1;Passwordless=2;XPassword=3"},
      {u"no secret here", u"no secret here"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutPasswords(c.text), c.masked) << Utf8FromUtf16(c.text);
}

}  // namespace
}  // namespace xxj
