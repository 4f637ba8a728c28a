/*
 * Builds the TStream helpers on the virtual Read, Write and Seek, turning every short transfer
 * into the stream's own error.
 */
#include "support/base/Stream.h"

#include <algorithm>
#include <vector>

#include "support/base/Errors.h"

namespace xxj {

// Finds the size by seeking to the end, then restores the caller's position.
int64_t TStream::Size() {
  const int64_t position = Seek(0, SeekOrigin::Current);
  const int64_t size = Seek(0, SeekOrigin::End);
  Seek(position, SeekOrigin::Begin);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A zero count skips the call; a short transfer raises through the virtual hook, so a file
  // stream can name its file.
  if (count != 0 && Read(buffer, count) != count) RaiseReadError();
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count) RaiseWriteError();
}

void TStream::RaiseReadError() {
  throw Exception("Stream read error");
}

void TStream::RaiseWriteError() {
  throw Exception("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // Copies through one buffer of at most 64 KiB; ReadBuffer raises if source ends before count
  // bytes.
  constexpr int64_t kChunk = 64 * 1024;
  std::vector<char> chunk(static_cast<size_t>(std::min(count, kChunk)));
  int64_t remaining = count;
  while (remaining > 0) {
    const int64_t n = std::min(remaining, kChunk);
    source.ReadBuffer(chunk.data(), n);
    WriteBuffer(chunk.data(), n);
    remaining -= n;
  }
  return count;
}

}  // namespace xxj
