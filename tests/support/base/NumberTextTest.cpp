/*
 * Checks number-to-text and text-to-number conversions: the float format, integer parsing with hex
 * prefixes and float parsing. A fixture sets up a comma-decimal locale, and under it these
 * conversions must still use the dot as the decimal separator.
 */
#include "support/base/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "support/base/Variant.h"
#include "testutil/Environment.h"
#include "testutil/TempFolder.h"

namespace xxj {
namespace {

// Fifteen significant digits are kept: 1/3 stops after fifteen 3s and 123456789012345 prints
// whole, while 1e15 and 1e20 switch to an upper-case E with no plus sign or leading zeros.
TEST(FloatToStr, GeneralFormatWithFifteenDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {0.1, "0.1"},
      {1234.5, "1234.5"},
      {-2.35, "-2.35"},
      {1e20, "1E20"},
      {1.5e-5, "1.5E-5"},
      {0.0001, "0.0001"},
      {1e15, "1E15"},
      {123456789012345.0, "123456789012345"},
      {1.0 / 3, "0.333333333333333"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
}

// Leading blanks and a sign are accepted but a trailing blank is not; $, x and 0x mark hex, and
// $FFFFFFFF wraps to -1, whereas decimal 2147483648 is rejected as out of range.
TEST(TryStrToInt, DecimalHexAndRejects) {
  const struct {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"12", true, 12},
      {"  -7", true, -7},
      {"+3", true, 3},
      {"$1F", true, 31},
      {"x10", true, 16},
      {"0x10", true, 16},
      {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"12.5", false, 0},
      {"12 ", false, 0},
      {"", false, 0},
      {"abc", false, 0},
      {"-", false, 0},
  };
  for (const auto& c : cases) {
    int32_t value = 0;
    EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(TryStrToFloat, DotIsTheSeparatorWhateverTheLocale) {
  double value = 0;
  EXPECT_TRUE(TryStrToFloat(" 12.5 ", value));
  EXPECT_DOUBLE_EQ(value, 12.5);
  EXPECT_TRUE(TryStrToFloat("-1.5E3", value));
  EXPECT_DOUBLE_EQ(value, -1500);
  EXPECT_TRUE(TryStrToFloat("+.5", value));
  EXPECT_DOUBLE_EQ(value, 0.5);
  for (const char* bad : {"", "12,5", "1.2.3", "abc", "E5", "inf", "nan", "1e"}) {
    EXPECT_FALSE(TryStrToFloat(bad, value)) << bad;
  }
}

}  // namespace
}  // namespace xxj

namespace xxj {
namespace {

// Switches the process, for one test, to a locale whose decimal separator is
// a comma, as a user's desktop may have. When none is installed, one is
// compiled from the system's locale sources into the test's own folder.
class CommaDecimalLocale : public ::testing::Test {
 protected:
  // Saves the current locale first so that every exit path, failing ones included, can restore it.
  // When no listed locale is installed, localedef builds one into the temporary folder and LOCPATH
  // points the C library at it.
  void SetUp() override {
    previous_ = setlocale(LC_ALL, nullptr);
    if (UseCommaLocale()) return;
    const std::string compiled = (folder_.Path() / "de_DE.UTF-8").string();
    const std::string command = "localedef -i de_DE -f UTF-8 " + compiled + " >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
      testing::SetEnvironment("LOCPATH", folder_.Path().string());
      if (UseCommaLocale()) return;
    }
    // Restored before FAIL so that later tests do not run under a half-set locale.
    setlocale(LC_ALL, previous_.c_str());
    // scripts/deps installs the locale sources this compiles from.
    FAIL() << "no comma-decimal locale installed, and \"" << command << "\" failed";
  }
  void TearDown() override {
    setlocale(LC_ALL, previous_.c_str());
    testing::UnsetEnvironment("LOCPATH");
  }

 private:
  // A name that setlocale accepts still counts only if its decimal point really is a comma.
  static bool UseCommaLocale() {
    // Linux's names, then the Windows C runtime's.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8",
                             "German_Germany.1252", "French_France.1252"}) {
      if (setlocale(LC_ALL, name) != nullptr && *localeconv()->decimal_point == ',') return true;
    }
    return false;
  }

  // Kept as a copy, since the string setlocale returns may be overwritten by the next setlocale
  // call.
  std::string previous_;
  testing::TempFolder folder_;
};

TEST_F(CommaDecimalLocale, NumbersStillUseTheDot) {
  EXPECT_EQ(FloatToStr(1234.5), "1234.5");
  EXPECT_EQ(FloatToStr(1.5e-5), "1.5E-5");
  double value = 0;
  EXPECT_TRUE(TryStrToFloat("12.5", value));
  EXPECT_DOUBLE_EQ(value, 12.5);
  EXPECT_FALSE(TryStrToFloat("12,5", value));
  EXPECT_EQ(Variant(0.25).AsText(), "0.25");
  EXPECT_DOUBLE_EQ(Variant("0.25").AsDouble(), 0.25);
}

}  // namespace
}  // namespace xxj
