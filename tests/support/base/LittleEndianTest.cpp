/*
 * Checks that fixed-size numbers are read, written and appended in little-endian byte order at
 * unaligned offsets, and that each write produces the bytes a read expects.
 */
#include "support/base/LittleEndian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace xxj {
namespace {

TEST(LittleEndian, NumbersKeepTheirStoredByteOrderAtAnyOffset) {
  const std::string stored("\x00\x78\x56\x34\x12\x00\x00\x00\x00\x00\x00\xF0\x3F", 13);
  EXPECT_EQ(LoadLE<uint32_t>(stored.data() + 1), 0x12345678u);
  EXPECT_EQ(LoadLE<uint16_t>(stored.data() + 1), 0x5678u);
  EXPECT_EQ(LoadLE<double>(stored.data() + 5), 1.0);

  std::string written(13, '\0');
  StoreLE<uint32_t>(written.data() + 1, 0x12345678u);
  StoreLE(written.data() + 5, 1.0);
  EXPECT_EQ(written, stored);

  std::string appended;
  // -2 appends as the four bytes FE FF FF FF, low byte first in two's complement, and reads back
  // as -2.
  AppendLE<int32_t>(appended, -2);
  AppendLE<uint16_t>(appended, 0x0102);
  EXPECT_EQ(appended, std::string("\xFE\xFF\xFF\xFF\x02\x01", 6));
  EXPECT_EQ(LoadLE<int32_t>(appended.data()), -2);
}

}  // namespace
}  // namespace xxj
