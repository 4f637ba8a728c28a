#pragma once
// The price rows of one quota library, indexed by (ID, YEAR) for the length
// of one price merge, so that each lookup is a binary search and new rows
// cost nothing until the merge ends. Rows are put back into the library's
// list once, ordered by ID, then YEAR: with k package rows and n library rows
// the merge costs O(n + k log n) where inserting each new row in place would
// cost O(n k). A library's rows load ordered by ID, so ordering them by
// (ID, YEAR) only sorts each material's few years.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace xxj {

class Machine;
class TCustomObject;
class TCustomObjList;
class TDek_TXXJ;

class TPriceRowIndex {
 public:
  // Indexes the rows of list (a TXXJ list). Of rows repeating an (ID, YEAR)
  // pair only the first in list order is kept, so the row a merge writes to
  // is the one that survives.
  TPriceRowIndex(Machine& machine, TCustomObjList& list);
  // Puts the rows back unless Finish already did.
  ~TPriceRowIndex();
  TPriceRowIndex(const TPriceRowIndex&) = delete;
  TPriceRowIndex& operator=(const TPriceRowIndex&) = delete;

  // The row of a material and year, existing or added, or none.
  TDek_TXXJ* Find(int32_t id, int32_t year) const;
  // A row for a pair Find does not know yet.
  void Add(std::unique_ptr<TDek_TXXJ> row);
  // Replaces the list's rows by the kept and added rows, ordered by ID, then
  // YEAR, and frees the repeated ones.
  void Finish();

  struct Entry {
    int32_t id;
    int32_t year;
    TCustomObject* row;
  };

 private:
  Machine& machine_;
  TCustomObjList& list_;
  std::vector<Entry> existing_;           // by (ID, YEAR), one per pair
  std::vector<TCustomObject*> repeated_;  // still the list's until Finish
  std::vector<std::unique_ptr<TDek_TXXJ>> added_;
  std::unordered_map<uint64_t, TDek_TXXJ*> addedByKey_;
  bool finished_ = false;
};

}  // namespace xxj
