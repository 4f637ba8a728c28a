#include "import/PriceRowIndex.h"

#include <algorithm>
#include <tuple>

#include "quota/DekObjects.h"
#include "support/services/Trace.h"

namespace xxj {

namespace {

uint64_t PairKey(int32_t id, int32_t year) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(id)) << 32) | static_cast<uint32_t>(year);
}

}  // namespace

TPriceRowIndex::TPriceRowIndex(Machine& machine, TCustomObjList& list)
    : machine_(machine), list_(list) {
  // Finish hands the added rows to the list and frees the repeated ones.
  list.AssertOwns(true);
  const std::vector<TCustomObject*>& rows = list.List();
  existing_.reserve(rows.size());
  for (TCustomObject* row : rows)
    existing_.push_back({row->GetIntValue(TDek_TXXJ::YEAR), row->GetIntValue(TDek_TXXJ::ID), row});
  // Stable, so the first of a repeated pair in list order leads its run.
  std::stable_sort(existing_.begin(), existing_.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.first, a.second) < std::tie(b.first, b.second);
  });
  auto kept = existing_.begin();
  for (auto it = existing_.begin(); it != existing_.end(); ++it) {
    if (it != existing_.begin() && it->first == (kept - 1)->first &&
        it->second == (kept - 1)->second) {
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
  const auto it =
      std::lower_bound(existing_.begin(), existing_.end(), std::make_pair(year, id),
                       [](const Entry& e, const std::pair<int32_t, int32_t>& key) {
                         return std::tie(e.first, e.second) < std::tie(key.first, key.second);
                       });
  if (it != existing_.end() && it->first == year && it->second == id)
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
  // Reorder by (ID, YEAR); every pair is unique by now.
  std::vector<Entry> order;
  order.reserve(existing_.size() + added_.size());
  for (const Entry& e : existing_) order.push_back({e.second, e.first, e.row});
  for (const auto& row : added_)
    order.push_back(
        {row->GetIntValue(TDek_TXXJ::ID), row->GetIntValue(TDek_TXXJ::YEAR), row.get()});
  std::sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.first, a.second) < std::tie(b.first, b.second);
  });
  std::vector<TCustomObject*> rows;
  rows.reserve(order.size());
  for (const Entry& e : order) rows.push_back(e.row);
  list_.ReplaceRows(std::move(rows));
  finished_ = true;
  for (auto& row : added_) row.release();
  added_.clear();
  addedByKey_.clear();
  for (TCustomObject* row : repeated_) delete row;
  repeated_.clear();
}

}  // namespace xxj
