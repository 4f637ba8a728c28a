#include "import/PriceRowIndex.h"

#include <algorithm>
#include <tuple>

#include "quota/DekObjects.h"
#include "support/services/Trace.h"

namespace xxj {

namespace {

using Entry = TPriceRowIndex::Entry;

uint64_t PairKey(int32_t id, int32_t year) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(id)) << 32) | static_cast<uint32_t>(year);
}

bool PairLess(const Entry& a, const Entry& b) {
  return std::tie(a.id, a.year) < std::tie(b.id, b.year);
}

// Orders entries by (ID, YEAR), keeping list order among equal pairs. Rows
// ordered by ID already need only each material's run of years sorted, which
// is what a stable sort of the whole would give.
void SortStablyByPair(std::vector<Entry>& entries) {
  constexpr std::ptrdiff_t kShortRun = 32;
  const bool byId = std::is_sorted(entries.begin(), entries.end(),
                                   [](const Entry& a, const Entry& b) { return a.id < b.id; });
  if (!byId) {
    std::stable_sort(entries.begin(), entries.end(), PairLess);
    return;
  }
  for (auto run = entries.begin(); run != entries.end();) {
    const int32_t id = run->id;
    const auto end = std::find_if(run, entries.end(), [id](const Entry& e) { return e.id != id; });
    if (end - run > kShortRun) {
      std::stable_sort(run, end, PairLess);
    } else {
      // Insertion on a strict comparison moves no entry past an equal one.
      for (auto next = run + 1; next < end; ++next) {
        const Entry entry = *next;
        auto at = next;
        for (; at > run && (at - 1)->year > entry.year; --at) *at = *(at - 1);
        *at = entry;
      }
    }
    run = end;
  }
}

}  // namespace

TPriceRowIndex::TPriceRowIndex(Machine& machine, TCustomObjList& list)
    : machine_(machine), list_(list) {
  // Finish hands the added rows to the list and frees the repeated ones.
  list.AssertOwns(true);
  const std::vector<TCustomObject*>& rows = list.List();
  existing_.reserve(rows.size());
  for (TCustomObject* row : rows)
    existing_.push_back({row->GetIntValue(TDek_TXXJ::ID), row->GetIntValue(TDek_TXXJ::YEAR), row});
  // Stable, so the first of a repeated pair in list order leads its run.
  SortStablyByPair(existing_);
  auto kept = existing_.begin();
  for (auto it = existing_.begin(); it != existing_.end(); ++it) {
    if (it != existing_.begin() && it->id == (kept - 1)->id && it->year == (kept - 1)->year) {
      repeated_.push_back(it->row);
      continue;
    }
    *kept++ = *it;
  }
  existing_.erase(kept, existing_.end());
}

TPriceRowIndex::~TPriceRowIndex() {
  if (finished_) return;
  try {
    Finish();
  } catch (...) {
    // Out of memory while putting the rows back: the list still holds its
    // own rows, only the added ones are lost with this index.
    TraceLine(machine_, std::string_view("price rows of a failed merge were not kept"));
  }
}

TDek_TXXJ* TPriceRowIndex::Find(int32_t id, int32_t year) const {
  const Entry key{id, year, nullptr};
  const auto it = std::lower_bound(existing_.begin(), existing_.end(), key, PairLess);
  if (it != existing_.end() && it->id == id && it->year == year)
    return static_cast<TDek_TXXJ*>(it->row);
  const auto added = addedByKey_.find(PairKey(id, year));
  return added == addedByKey_.end() ? nullptr : added->second;
}

void TPriceRowIndex::Add(std::unique_ptr<TDek_TXXJ> row) {
  const uint64_t key = PairKey(row->GetIntValue(TDek_TXXJ::ID), row->GetIntValue(TDek_TXXJ::YEAR));
  addedByKey_.emplace(key, row.get());
  added_.push_back(std::move(row));
}

void TPriceRowIndex::Finish() {
  if (finished_) return;
  // Every pair is unique by now and no added pair is an existing one: the
  // few added rows are sorted and merged into the kept ones.
  std::vector<Entry> added;
  added.reserve(added_.size());
  for (const auto& row : added_)
    added.push_back(
        {row->GetIntValue(TDek_TXXJ::ID), row->GetIntValue(TDek_TXXJ::YEAR), row.get()});
  std::sort(added.begin(), added.end(), PairLess);
  std::vector<TCustomObject*> rows;
  rows.reserve(existing_.size() + added.size());
  auto kept = existing_.cbegin();
  for (const Entry& next : added) {
    for (; kept != existing_.cend() && PairLess(*kept, next); ++kept) rows.push_back(kept->row);
    rows.push_back(next.row);
  }
  for (; kept != existing_.cend(); ++kept) rows.push_back(kept->row);
  std::vector<Entry>().swap(existing_);
  list_.ReplaceRows(std::move(rows));
  finished_ = true;
  for (auto& row : added_) row.release();
  added_.clear();
  addedByKey_.clear();
  for (TCustomObject* row : repeated_) delete row;
  repeated_.clear();
}

}  // namespace xxj
