#pragma once
// Memory for buffers that grow to many megabytes: a large table's stream form
// and its compressed blob. Such buffers are mapped in huge pages where the
// system offers them, so that filling one costs a fault per two megabytes
// instead of one per page; below kLargeBlockSize the C heap serves them.

#include <cstddef>

namespace xxj {

// Blocks of at least this many bytes are mapped; smaller ones are malloc'd.
constexpr size_t kLargeBlockSize = size_t{4} << 20;

// A block of `capacity` bytes holding the first `used` bytes of `block` (a
// block of oldCapacity bytes from here, or null with oldCapacity 0), which is
// given back. newCapacity must exceed oldCapacity. Raises std::bad_alloc,
// leaving `block` as it was, when no memory is left.
void* GrowBlock(void* block, size_t oldCapacity, size_t newCapacity, size_t used);

// Gives back a block of `capacity` bytes from GrowBlock; null is ignored.
void FreeBlock(void* block, size_t capacity) noexcept;

// Gives the system back, where it can, the memory of the first `upTo` bytes
// of a block of `capacity` bytes from GrowBlock while the block stays in use:
// a reader done with the front of a large buffer. Those bytes then read as
// zeros or as they were; nobody should read them again.
void ReleaseBlockFront(void* block, size_t capacity, size_t upTo) noexcept;

// Gives the system back the pages of the C heap that hold nothing now. The
// heap keeps what a step freed for its own later use; before a step that
// takes its memory in large blocks instead, that would only count twice.
void ReturnFreeHeapPages() noexcept;

}  // namespace xxj
