#pragma once
// The cells of a matrix's rows in one block, row after row, the same number
// of cells to every row. A table of a million rows is then one allocation,
// not a million, and reading it touches memory in order.

#include <cstddef>
#include <cstdint>
#include <string>

namespace xxj {

class TMemStream;

// One cell of a row, eight bytes: plain values inline, text and blob content
// in storage its column owns (null = empty), so a numeric row is plain data.
union TMCell {
  int32_t asInteger;
  double asFloat;
  uint8_t asBoolean;
  std::string* text;
  TMemStream* blob;
};

class TCellRows {
 public:
  TCellRows() = default;
  // Frees the block only: the owner releases what cells point to.
  ~TCellRows();
  TCellRows(const TCellRows&) = delete;
  TCellRows& operator=(const TCellRows&) = delete;

  int Count() const { return count_; }
  // Cells to a row: the matrix's column count.
  int Width() const { return width_; }
  // The cells of row `index`, valid until rows or columns are added or removed.
  TMCell* Row(int index) { return cells_ + static_cast<size_t>(index) * width_; }
  const TMCell* Row(int index) const { return cells_ + static_cast<size_t>(index) * width_; }

  // Makes room for `rows` rows in all.
  void Reserve(size_t rows);
  // A row at the end holding copies of `fresh`, one cell per column; fresh
  // cells own no storage, so their copies are fresh cells too.
  TMCell* Append(const TMCell* fresh);
  // Removes a row whose cells the owner released.
  void Erase(int index);
  // Removes every row, once the owner released their cells.
  void Clear();
  // A copy of `fresh` at the end of every row, for a column added last.
  void AppendColumn(TMCell fresh);
  // Removes cell `column` of every row, for a column deleted after its cells
  // were released.
  void RemoveColumn(int column);

 private:
  void Grow(size_t cells);

  TMCell* cells_ = nullptr;
  size_t capacity_ = 0;  // in cells
  int count_ = 0;
  int width_ = 0;
};

}  // namespace xxj
