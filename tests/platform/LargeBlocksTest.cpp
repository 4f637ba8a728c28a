#include "platform/LargeBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace xxj {
namespace {

void Fill(uint8_t* block, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) block[i] = static_cast<uint8_t>(i * 7 + i / 4096);
}

bool Holds(const uint8_t* block, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (block[i] != static_cast<uint8_t>(i * 7 + i / 4096)) return false;
  return true;
}

// A block grown from the heap into a mapping and on through mappings of
// other lengths keeps the bytes it holds at every step.
TEST(LargeBlocks, GrowingKeepsTheBytesHeld) {
  const size_t steps[] = {100,
                          kLargeBlockSize - 1,  // the largest heap block
                          kLargeBlockSize,      // the first mapped one
                          kLargeBlockSize + 1000, 5 * kLargeBlockSize + 12345};
  uint8_t* block = nullptr;
  size_t capacity = 0;
  for (const size_t next : steps) {
    SCOPED_TRACE(next);
    block = static_cast<uint8_t*>(GrowBlock(block, capacity, next, capacity));
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(Holds(block, capacity));
    Fill(block, capacity, next);
    capacity = next;
  }
  EXPECT_TRUE(Holds(block, capacity));
  FreeBlock(block, capacity);
  FreeBlock(nullptr, 0);
}

// Only the bytes in use are carried over, and a block too large for the
// machine is refused without losing the one it would replace.
TEST(LargeBlocks, UsedBytesMoveAndAnImpossibleBlockIsRefused) {
  auto* block = static_cast<uint8_t*>(GrowBlock(nullptr, 0, 1000, 0));
  Fill(block, 0, 1000);
  block = static_cast<uint8_t*>(GrowBlock(block, 1000, kLargeBlockSize * 2, 600));
  EXPECT_TRUE(Holds(block, 600));
  EXPECT_THROW(GrowBlock(block, kLargeBlockSize * 2, SIZE_MAX / 2, 600), std::bad_alloc);
  EXPECT_TRUE(Holds(block, 600));
  FreeBlock(block, kLargeBlockSize * 2);
}

// A reader done with the front of a large buffer gives that front back;
// the bytes from where it stopped reading on are still there, wherever it
// stopped: inside a page, one byte either side of a huge page, at the end.
TEST(LargeBlocks, ReleasingTheFrontKeepsEveryByteNotYetRead) {
  constexpr size_t kHuge = size_t{2} << 20;
  const size_t capacity = 2 * kLargeBlockSize + 12345;  // mapped, not whole pages
  const size_t stops[] = {
      1, 4097, kHuge - 1, kHuge + 1, 2 * kHuge + 777, capacity - 4096 - 1, capacity - 1, capacity};
  for (const size_t upTo : stops) {
    SCOPED_TRACE(upTo);
    auto* block = static_cast<uint8_t*>(GrowBlock(nullptr, 0, capacity, 0));
    Fill(block, 0, capacity);
    ReleaseBlockFront(block, capacity, upTo);
    size_t firstLost = upTo;
    while (firstLost < capacity &&
           block[firstLost] == static_cast<uint8_t>(firstLost * 7 + firstLost / 4096))
      ++firstLost;
    EXPECT_EQ(firstLost, capacity) << "a byte not yet read was given back";
    // The block stays usable: what is written there now reads back.
    Fill(block, 0, capacity);
    EXPECT_TRUE(Holds(block, capacity));
    FreeBlock(block, capacity);
  }
  ReleaseBlockFront(nullptr, 0, 100);
}

}  // namespace
}  // namespace xxj
