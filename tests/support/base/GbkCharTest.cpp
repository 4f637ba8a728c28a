#include "support/base/GbkChar.h"

#include <gtest/gtest.h>

#include <string>

#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

TEST(GbkChar, OnlyBytesFrom0x81To0xFELeadADoubleByteCharacter) {
  const struct {
    std::string text;
    size_t length;
  } cases[] = {
      {"\x81|", 2}, {"\xFE}", 2}, {"\xD0\xC5", 2}, {"\x80|", 1},
      {"\xFF|", 1}, {"A|", 1},    {"\x81", 1},  // a lead byte cut off at the end stands alone
      {"\\\\", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(GbkCharLength(c.text, 0), c.length) << c.text;
}

TEST(GbkChar, SteppingAgreesWithTheConverterOnTheBytesThatStandAlone) {
  // 0x80 and 0xFF are no lead bytes to the code page either (0x80 is the
  // euro sign, 0xFF no character): the "|" after each is a character.
  EXPECT_EQ(Utf16FromGbk("\x80|\xFF|"), u"\u20AC|\uFFFD|");
  const std::string text = "\xFF|\x81|";
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); i += GbkCharLength(text, i)) ++characters;
  EXPECT_EQ(characters, 3u);
}

}  // namespace
}  // namespace xxj
