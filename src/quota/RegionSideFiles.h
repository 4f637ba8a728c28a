#pragma once
// The per-region side files of a quota library project: each region's prices
// in a project of their own next to the library, opened when first asked for.

#include <cstdint>
#include <memory>
#include <vector>

namespace xxj {

class TDekProject;

// A region asked for, and the project opened on its side file (none when the
// region has no side file).
class TDQItem {
 public:
  TDQItem(int32_t region, std::unique_ptr<TDekProject> project);
  ~TDQItem();
  int32_t Region() const { return region_; }
  TDekProject* Project() const { return project_.get(); }

 private:
  int32_t region_;
  std::unique_ptr<TDekProject> project_;
};

// The side files of one project, each region looked up once.
class TDQMng {
 public:
  explicit TDQMng(TDekProject& owner);
  ~TDQMng();
  TDQMng(const TDQMng&) = delete;
  TDQMng& operator=(const TDQMng&) = delete;

  // The side project of region r, or none (r = -1, regional prices kept in
  // the library by option, or no side file).
  TDekProject* ProjectFor(int32_t region);
  // Saves every side project that was changed.
  void SaveAll();
  int Count() const { return static_cast<int>(items_.size()); }
  const TDQItem& Items(int index) const { return *items_.at(index); }

 private:
  TDekProject& owner_;
  std::vector<std::unique_ptr<TDQItem>> items_;
};

}  // namespace xxj
