/*
 * Keeps every row's cells in one growable block of Count × Width cells, with row r starting at
 * cell r × Width. Adding or removing a column re-lays all rows in place, so Row pointers go stale
 * after any change.
 */
#include "filedb/CellRows.h"

#include <algorithm>
#include <cstring>

#include "filedb/MatrixData.h"
#include "platform/LargeBlocks.h"

namespace xxj {

TCellRows::~TCellRows() {
  FreeBlock(cells_, capacity_ * sizeof(TMCell));
}

void TCellRows::Grow(size_t cells) {
  if (cells <= capacity_) return;
  // Grows by at least half: a capacity of 10 that needs 11 cells becomes 15, which keeps appends
  // amortised.
  const size_t capacity = std::max(cells, capacity_ + capacity_ / 2);
  cells_ =
      static_cast<TMCell*>(GrowBlock(cells_, capacity_ * sizeof(TMCell), capacity * sizeof(TMCell),
                                     static_cast<size_t>(count_) * width_ * sizeof(TMCell)));
  capacity_ = capacity;
}

void TCellRows::Reserve(size_t rows) {
  Grow(rows * static_cast<size_t>(width_));
}

TMCell* TCellRows::Append(const TMCell* fresh) {
  Grow(static_cast<size_t>(count_ + 1) * width_);
  TMCell* row = Row(count_);
  if (width_ > 0) std::memcpy(row, fresh, static_cast<size_t>(width_) * sizeof(TMCell));
  ++count_;
  return row;
}

void TCellRows::Erase(int index) {
  TMCell* row = Row(index);
  // Counts the cells after the erased row: with 5 rows of width 3, erasing row 1 moves 9 cells.
  const size_t after = static_cast<size_t>(count_ - index - 1) * width_;
  if (after > 0) std::memmove(static_cast<void*>(row), row + width_, after * sizeof(TMCell));
  --count_;
}

void TCellRows::Clear() {
  count_ = 0;
}

void TCellRows::AppendColumn(TMCell fresh) {
  const int oldWidth = width_;
  Grow(static_cast<size_t>(count_) * (oldWidth + 1));
  ++width_;
  // From the last row back, so no row is overwritten before it has moved.
  for (int r = count_ - 1; r >= 0; --r) {
    // With width 3 growing to 4, row 2 moves from cells 6–8 to 8–10 before row 1 writes cells 4–7
    // over its old cell 6.
    TMCell* to = Row(r);
    std::memmove(static_cast<void*>(to), cells_ + static_cast<size_t>(r) * oldWidth,
                 static_cast<size_t>(oldWidth) * sizeof(TMCell));
    to[oldWidth] = fresh;
  }
}

void TCellRows::RemoveColumn(int column) {
  const int oldWidth = width_;
  --width_;
  // From the first row on: every row moves towards the start.
  for (int r = 0; r < count_; ++r) {
    const TMCell* from = cells_ + static_cast<size_t>(r) * oldWidth;
    TMCell* to = Row(r);
    // Copies the cells before the removed one, then the cells after it, shifted down by one.
    std::memmove(static_cast<void*>(to), from, static_cast<size_t>(column) * sizeof(TMCell));
    std::memmove(static_cast<void*>(to + column), from + column + 1,
                 static_cast<size_t>(oldWidth - column - 1) * sizeof(TMCell));
  }
}

}  // namespace xxj
