#pragma once
// The memory stream that table stream forms and table blobs are built in.
// Its growth rule keeps the many small writes of a large table cheap.

#include <cstdint>

#include "support/base/Stream.h"

namespace xxj {

class TMemStream : public TStream {
 public:
  TMemStream() = default;
  ~TMemStream() override;
  TMemStream(const TMemStream&) = delete;
  TMemStream& operator=(const TMemStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override { return size_; }
  // A negative size is ignored; a size below the position moves the position
  // to the new end.
  void SetSize(int64_t newSize) override;

  // Empties the stream and gives its memory back.
  void Clear();
  int64_t Capacity() const { return capacity_; }
  // Makes room for capacity bytes in all, so that writes up to that size
  // neither move nor grow the memory.
  void ReserveExactly(int64_t capacity);
  // Lengthens the stream by count bytes left as they are, for a caller that
  // fills them at once; returns where they start. Cheaper than SetSize, which
  // zero-fills.
  uint8_t* Extend(int64_t count);
  // The bytes of the stream; valid until the next write or size change.
  uint8_t* Memory() { return data_; }
  const uint8_t* Memory() const { return data_; }

  // Gives the system back, where it can, the memory of the first upTo bytes
  // of a large stream that its reader is done with: they must not be read
  // again. Size and position stay.
  void ReleaseFront(int64_t upTo);

  // The capacity a stream takes on when it needs room for `needed` bytes.
  static int64_t GrownCapacity(int64_t needed);

 private:
  void Reserve(int64_t needed);

  uint8_t* data_ = nullptr;  // capacity_ bytes from GrowBlock
  int64_t size_ = 0;
  int64_t position_ = 0;
  int64_t capacity_ = 0;
};

}  // namespace xxj
