/*
 * Implements the memory stream over one block from GrowBlock, which Clear and the destructor hand
 * back whole. Size and position move independently: Seek may go past the end or below zero, Read
 * stops at the size, and Write or SetSize zero-fills any gap before growing the size. Growth goes
 * through GrownCapacity.
 */
#include "filedb/MemStream.h"

#include <algorithm>
#include <cstring>

#include "platform/LargeBlocks.h"

namespace xxj {

namespace {
constexpr int64_t kBlock = 8192;
}

TMemStream::~TMemStream() {
  FreeBlock(data_, static_cast<size_t>(capacity_));
}

// Adds headroom, then rounds up to whole 8192-byte blocks: needed 100 gives 132, rounded to 8192;
// needed 20000 gives 30000, rounded to 32768.
int64_t TMemStream::GrownCapacity(int64_t needed) {
  int64_t capacity = needed;
  if (needed > 10240)
    capacity += needed / 2;
  else if (needed <= 16)
    capacity += 8;
  else
    capacity += 32;
  return (capacity + kBlock - 1) / kBlock * kBlock;
}

void TMemStream::Reserve(int64_t needed) {
  if (needed > capacity_) ReserveExactly(GrownCapacity(needed));
}

void TMemStream::ReserveExactly(int64_t capacity) {
  if (capacity <= capacity_) return;
  data_ =
      static_cast<uint8_t*>(GrowBlock(data_, static_cast<size_t>(capacity_),
                                      static_cast<size_t>(capacity), static_cast<size_t>(size_)));
  capacity_ = capacity;
}

// Clamped to the size, so only bytes the stream holds are released.
void TMemStream::ReleaseFront(int64_t upTo) {
  if (upTo <= 0) return;
  ReleaseBlockFront(data_, static_cast<size_t>(capacity_),
                    static_cast<size_t>(std::min(upTo, size_)));
}

// A negative count adds nothing. The pointer is taken after Reserve, because growing may move the
// block.
uint8_t* TMemStream::Extend(int64_t count) {
  const int64_t start = size_;
  Reserve(size_ + std::max<int64_t>(count, 0));
  size_ += std::max<int64_t>(count, 0);
  return data_ + start;
}

// Gives 0 when the position is negative or at or past the end.
int64_t TMemStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ < 0 || position_ >= size_) return 0;
  const int64_t n = std::min(count, size_ - position_);
  std::memcpy(buffer, data_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || position_ < 0) return 0;
  const int64_t end = position_ + count;
  if (end > size_) {
    Reserve(end);
    // A write past the end leaves a gap of zeros rather than stale memory.
    if (position_ > size_) std::memset(data_ + size_, 0, static_cast<size_t>(position_ - size_));
    size_ = end;
  }
  std::memcpy(data_ + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

// No clamping here: Read and Write check the position themselves.
int64_t TMemStream::Seek(int64_t offset, SeekOrigin origin) {
  switch (origin) {
    case SeekOrigin::Begin:
      position_ = offset;
      break;
    case SeekOrigin::Current:
      position_ += offset;
      break;
    case SeekOrigin::End:
      position_ = size_ + offset;
      break;
  }
  return position_;
}

void TMemStream::SetSize(int64_t newSize) {
  if (newSize < 0) return;
  if (newSize > size_) {
    Reserve(newSize);
    std::memset(data_ + size_, 0, static_cast<size_t>(newSize - size_));
  }
  size_ = newSize;
  if (position_ > newSize) position_ = newSize;
}

void TMemStream::Clear() {
  FreeBlock(data_, static_cast<size_t>(capacity_));
  data_ = nullptr;
  size_ = 0;
  position_ = 0;
  capacity_ = 0;
}

}  // namespace xxj
