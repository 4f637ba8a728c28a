// On Windows the heap serves blocks of every size: huge pages there need a
// privilege that users' accounts do not hold.
#include "platform/LargeBlocks.h"

#include <cstdlib>
#include <new>

namespace xxj {

void* GrowBlock(void* block, size_t /*oldCapacity*/, size_t newCapacity, size_t /*used*/) {
  void* grown = std::realloc(block, newCapacity);
  if (grown == nullptr) throw std::bad_alloc();
  return grown;
}

void FreeBlock(void* block, size_t /*capacity*/) noexcept {
  std::free(block);
}

// A heap block cannot give back part of itself; the whole goes with FreeBlock.
void ReleaseBlockFront(void* /*block*/, size_t /*capacity*/, size_t /*upTo*/) noexcept {}

// The Windows heap gives large free ranges back to the system by itself.
void ReturnFreeHeapPages() noexcept {}

}  // namespace xxj
