#include "platform/LargeBlocks.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace xxj {

namespace {

// Mappings are whole huge pages, so that none of their pages is a small one.
constexpr size_t kHugePage = size_t{2} << 20;

size_t MappedLength(size_t capacity) {
  return (capacity + kHugePage - 1) / kHugePage * kHugePage;
}

bool IsMapped(size_t capacity) {
  return capacity >= kLargeBlockSize;
}

void* Map(size_t capacity) {
  void* block = mmap(nullptr, MappedLength(capacity), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  // Only advice: without huge pages the block still works in small ones.
  madvise(block, MappedLength(capacity), MADV_HUGEPAGE);
  return block;
}

}  // namespace

void* GrowBlock(void* block, size_t oldCapacity, size_t newCapacity, size_t used) {
  if (!IsMapped(newCapacity)) {
    // realloc lets a heap block grow in place instead of copying.
    void* grown = std::realloc(block, newCapacity);
    if (grown == nullptr) throw std::bad_alloc();
    return grown;
  }
  if (block != nullptr && IsMapped(oldCapacity)) {
    if (MappedLength(newCapacity) == MappedLength(oldCapacity)) return block;
    // The kernel moves the pages, not their bytes; the huge-page advice goes
    // with the mapping.
    void* grown =
        mremap(block, MappedLength(oldCapacity), MappedLength(newCapacity), MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) throw std::bad_alloc();
    return grown;
  }
  void* mapped = Map(newCapacity);
  if (block != nullptr) {
    std::memcpy(mapped, block, used);
    std::free(block);
  }
  return mapped;
}

void FreeBlock(void* block, size_t capacity) noexcept {
  if (block == nullptr) return;
  if (IsMapped(capacity))
    munmap(block, MappedLength(capacity));
  else
    std::free(block);
}

void ReleaseBlockFront(void* block, size_t capacity, size_t upTo) noexcept {
  if (block == nullptr || !IsMapped(capacity)) return;
  // Whole huge pages only: the rest of the block keeps its huge pages.
  const size_t length = std::min(upTo, MappedLength(capacity)) / kHugePage * kHugePage;
  if (length > 0) madvise(block, length, MADV_DONTNEED);
}

void ReturnFreeHeapPages() noexcept {
  malloc_trim(0);
}

}  // namespace xxj
