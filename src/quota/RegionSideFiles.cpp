/*
 * Keeps one side project per region, opened lazily from the owner's region side file. ProjectFor
 * checks the owner's option, then its cache, and otherwise records an entry for the region whether
 * or not the file exists, so each region's file is probed only once. SaveAll writes back only the
 * side projects that were opened and marked modified.
 */
#include "quota/RegionSideFiles.h"

#include "platform/Machine.h"
#include "quota/DekProject.h"

namespace xxj {

TDQItem::TDQItem(int32_t region, std::unique_ptr<TDekProject> project)
    : region_(region), project_(std::move(project)) {}

TDQItem::~TDQItem() = default;

TDQMng::TDQMng(TDekProject& owner) : owner_(owner) {}

TDQMng::~TDQMng() = default;

TDekProject* TDQMng::ProjectFor(int32_t region) {
  // The option is checked before the cache, so with it set no side project is returned, even for
  // regions opened earlier.
  if (region == -1 || owner_.OptionIsTrue("optNotTreateDQDJ")) return nullptr;
  for (const auto& item : items_)
    if (item->Region() == region) return item->Project();
  // Asked once per region: a region without a side file keeps an empty entry.
  std::unique_ptr<TDekProject> side;
  const std::string sideFile = owner_.RegionSideFile(region);
  if (owner_.GetMachine().FileExists(sideFile)) {
    side = std::make_unique<TDekProject>(owner_.GetMachine(), owner_.GetUserInterface());
    side->Open(sideFile);
  }
  items_.push_back(std::make_unique<TDQItem>(region, std::move(side)));
  return items_.back()->Project();
}

void TDQMng::SaveAll() {
  for (const auto& item : items_) {
    TDekProject* side = item->Project();
    if (side == nullptr || !side->Modified()) continue;
    side->Save();
    side->SetModified(false);
  }
}

}  // namespace xxj
