#include "quota/MaterialCodes.h"

#include <numeric>

#include "quota/DekObjects.h"
#include "quota/DekProject.h"
#include "quota/ListQuickSort.h"
#include "support/base/TextEncoding.h"

namespace xxj {

namespace {

int Sign(int value) {
  return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

}  // namespace

TMaterialCodes::TMaterialCodes(TDekProject& project) {
  if (!project.LoadedList(TDekProject::kTGLJZMs) && ReadStoredTable(project)) return;
  byCode_.clear();
  for (const TCustomObject* row : project.ItemsByCode().List())
    byCode_.push_back({row->GetIntValue(TDek_TGLJZM::ID),
                       std::string(row->GetStrView(TDek_TGLJZM::ZMBH))});
}

bool TMaterialCodes::ReadStoredTable(TDekProject& project) {
  std::vector<Material> stored;
  const bool read = project.VisitStoredRows(
      "TGLJZM", TDek_TGLJZM::ClassRef(), {TDek_TGLJZM::ID, TDek_TGLJZM::ZMBH},
      [&stored](const TBaseDek& row) {
        stored.push_back(
            {row.GetIntValue(TDek_TGLJZM::ID), std::string(row.GetStrView(TDek_TGLJZM::ZMBH))});
      });
  if (!read) return false;
  // Loading sorts the rows on their ID and ItemsByCode then on their code,
  // ignoring case; the same two sorts leave materials of equal codes in the
  // same order, and the search below then finds the same one.
  std::vector<int> order(stored.size());
  std::iota(order.begin(), order.end(), 0);
  const int last = static_cast<int>(order.size()) - 1;
  QuickSort(order, 0, last, [&stored](int a, int b) {
    return stored[a].id < stored[b].id ? -1 : (stored[a].id > stored[b].id ? 1 : 0);
  });
  QuickSort(order, 0, last, [&stored](int a, int b) {
    return a == b ? 0 : Sign(CompareTextAscii(stored[a].code, stored[b].code));
  });
  byCode_.reserve(order.size());
  for (const int i : order) byCode_.push_back(std::move(stored[i]));
  return true;
}

std::optional<int32_t> TMaterialCodes::IdOf(std::string_view code) const {
  // The list's binary search on a code, ignoring case, as FindItemByCode does.
  int lo = 0;
  int hi = static_cast<int>(byCode_.size()) - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) >> 1;
    const int r = Sign(CompareTextAscii(code, byCode_[mid].code));
    if (r == 0) {
      if (byCode_[mid].code != code) return std::nullopt;
      return byCode_[mid].id;
    }
    if (r > 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return std::nullopt;
}

}  // namespace xxj
