#include "quota/RowArena.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "platform/LargeBlocks.h"

namespace xxj {

namespace {

// Every row is preceded by the block it was cut from, or null for a row from
// the heap; rows stay aligned as the heap aligns them.
constexpr std::size_t kPrefix = alignof(std::max_align_t);
constexpr std::size_t kFirstBlock = std::size_t{64} << 10;
// Large enough that a block is mapped in huge pages (see LargeBlocks).
constexpr std::size_t kLargestBlock = std::size_t{8} << 20;

thread_local RowArena* openArena = nullptr;
std::atomic<std::size_t> blocksInUse{0};

std::size_t Rounded(std::size_t size) {
  return (size + kPrefix - 1) / kPrefix * kPrefix;
}

}  // namespace

struct RowArena::Block {
  // Its rows still alive, and one more while the arena cuts rows from it.
  std::atomic<std::size_t> users{1};
  std::size_t capacity;
  std::size_t used;

  static Block* Make(std::size_t capacity) {
    void* memory = GrowBlock(nullptr, 0, capacity, 0);
    blocksInUse.fetch_add(1, std::memory_order_relaxed);
    return new (memory) Block{{1}, capacity, Rounded(sizeof(Block))};
  }
  void Release() noexcept {
    if (users.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    const std::size_t size = capacity;
    this->~Block();
    FreeBlock(this, size);
    blocksInUse.fetch_sub(1, std::memory_order_relaxed);
  }
};

RowArena::RowArena() : outer_(openArena), nextCapacity_(kFirstBlock) {
  openArena = this;
}

RowArena::~RowArena() {
  openArena = outer_;
  if (block_ != nullptr) block_->Release();
}

void* RowArena::Take(std::size_t size) {
  const std::size_t need = kPrefix + Rounded(size);
  if (block_ == nullptr || block_->capacity - block_->used < need) {
    // Blocks grow with the table, so a small table takes little memory.
    const std::size_t capacity = std::max(nextCapacity_, Rounded(sizeof(Block)) + need);
    Block* fresh = Block::Make(capacity);
    if (block_ != nullptr) block_->Release();
    block_ = fresh;
    nextCapacity_ = std::min(nextCapacity_ * 2, kLargestBlock);
  }
  auto* at = reinterpret_cast<std::byte*>(block_) + block_->used;
  block_->used += need;
  block_->users.fetch_add(1, std::memory_order_relaxed);
  *reinterpret_cast<Block**>(at) = block_;
  return at + kPrefix;
}

void* RowArena::Allocate(std::size_t size) {
  if (openArena != nullptr) return openArena->Take(size);
  auto* at = static_cast<std::byte*>(::operator new(kPrefix + size));
  *reinterpret_cast<Block**>(at) = nullptr;
  return at + kPrefix;
}

std::size_t RowArena::BlocksInUse() {
  return blocksInUse.load(std::memory_order_relaxed);
}

void RowArena::Free(void* row) noexcept {
  if (row == nullptr) return;
  std::byte* at = static_cast<std::byte*>(row) - kPrefix;
  Block* block = *reinterpret_cast<Block**>(at);
  if (block == nullptr)
    ::operator delete(at);
  else
    block->Release();
}

}  // namespace xxj
