#pragma once
// The demo's material catalogue: every library and package of the demo
// machine draws its materials from it, so their codes meet.

#include <string>
#include <vector>

namespace xxj::xxjdemo {

struct Material {
  int id = 0;        // material number inside a library
  std::string code;  // ZMBH, e.g. "0101001"
  std::string name;  // GBK
  std::string spec;  // GBK
  std::string unit;  // GBK
  int kind = 0;      // 1 labour, 2 material, 3 machinery
  double quotaPrice = 0;
};

// Materials first .. first + count - 1 of the catalogue, numbered from 1 in
// the order given; codes ascend with the index.
std::vector<Material> Catalogue(int first, int count);

// The material whose prices the demo shows before and after the import.
constexpr const char* kShownMaterialCode = "0101001";

// The market price of a material in a month: the quota price with a drift
// that moves year by year and month by month, in cents.
double MarketPrice(const Material& material, int year, int month);

}  // namespace xxj::xxjdemo
