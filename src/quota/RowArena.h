#pragma once
// Memory for the rows of a table as it loads. A library's price table holds
// hundreds of thousands of rows; taken one by one from the heap, each costs a
// heap call and, as the heap grows, its share of a page fault. While an arena
// is open on a thread, the rows made there are cut one after another from a
// few large blocks instead, and a block goes back to the system as soon as the
// last of its rows is deleted. Rows made elsewhere come from the heap.

#include <cstddef>

namespace xxj {

class RowArena {
 public:
  // Rows this thread makes from now until the arena closes come from it.
  RowArena();
  // Closes the arena; its rows live on, each block until its last row goes.
  ~RowArena();
  RowArena(const RowArena&) = delete;
  RowArena& operator=(const RowArena&) = delete;

  // Memory for one row of size bytes: from the thread's open arena, else the
  // heap. Raises std::bad_alloc when no memory is left.
  static void* Allocate(std::size_t size);
  // Gives back memory from Allocate; null is ignored.
  static void Free(void* row) noexcept;
  // Blocks of all threads' arenas that still hold a row or are being cut.
  static std::size_t BlocksInUse();

 private:
  struct Block;

  void* Take(std::size_t size);

  RowArena* outer_;
  Block* block_ = nullptr;  // the block rows are cut from now
  std::size_t nextCapacity_;
};

}  // namespace xxj
