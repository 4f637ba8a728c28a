/*
 * Derives every demo material from its catalogue index alone: each run of 100 indexes takes the
 * next of twenty families, cycling, and the position within the run sets the size in the spec and
 * scales the quota price. Catalogue builds a run of such materials numbered from 1, and
 * MarketPrice derives a monthly price from the quota price and id, so equal inputs always give
 * equal figures.
 */
#include "Materials.h"

#include <cmath>
#include <cstdio>

#include "support/base/TextEncoding.h"

namespace xxj::xxjdemo {
namespace {

struct Family {
  const char* name;
  const char* specPrefix;
  const char* unit;
  int kind;
  double price;
};

// One family per hundred materials; the size in GG tells its members apart.
constexpr Family kFamilies[] = {
    {"螺纹钢筋", "HRB400 Φ", "t", 2, 4100},
    {"圆钢", "HPB300 Φ", "t", 2, 4300},
    {"普通硅酸盐水泥", "P.O 42.5 袋装 ", "t", 2, 480},
    {"中砂", "细度模数 ", "m3", 2, 160},
    {"碎石", "粒径 ", "m3", 2, 140},
    {"商品混凝土", "C", "m3", 2, 520},
    {"标准砖", "240×115×", "千块", 2, 610},
    {"镀锌钢管", "DN", "m", 2, 38},
    {"铜芯电缆", "YJV-4×", "m", 2, 96},
    {"PVC排水管", "dn", "m", 2, 21},
    {"防水卷材", "SBS 厚", "m2", 2, 34},
    {"乳胶漆", "内墙 桶装 ", "kg", 2, 18},
    {"玻璃", "浮法 厚", "m2", 2, 45},
    {"木模板", "厚", "m2", 2, 52},
    {"综合工日", "类别", "工日", 1, 180},
    {"汽车式起重机", "提升质量 ", "台班", 3, 1350},
    {"载重汽车", "装载质量 ", "台班", 3, 620},
    {"混凝土输送泵", "输送量 ", "台班", 3, 1800},
    {"电焊条", "E43 Φ", "kg", 2, 7},
    {"柴油", "0# 批次", "kg", 2, 8},
};
constexpr int kFamilyCount = sizeof kFamilies / sizeof kFamilies[0];

}  // namespace

std::vector<Material> Catalogue(int first, int count) {
  std::vector<Material> materials;
  materials.reserve(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n) {
    const int index = first + n;
    const Family& family = kFamilies[(index / 100) % kFamilyCount];
    char code[16];
    // Index 1234 gives 02, 03 and 035, so the code is "0203035"; index 0 gives "0101001".
    std::snprintf(code, sizeof code, "%02d%02d%03d", 1 + index / 1000, 1 + (index / 100) % 10,
                  1 + index % 100);
    Material m;
    m.id = n + 1;
    m.code = code;
    m.name = Gbk(family.name);
    // The size steps by two within a family: index % 100 of 0 gives 6, and 99 gives 204.
    m.spec = Gbk(family.specPrefix + std::to_string(6 + index % 100 * 2));
    m.unit = Gbk(family.unit);
    m.kind = family.kind;
    // Scales the family price from 1x at position 0 to 2.98x at position 99; position 50 doubles
    // it.
    m.quotaPrice = family.price * (1 + (index % 100) / 50.0);
    materials.push_back(std::move(m));
  }
  return materials;
}

double MarketPrice(const Material& material, int year, int month) {
  // Months are counted from January 2020 as 1, so August 2026 is 6 * 12 + 8 = 80.
  const int months = (year - 2020) * 12 + month;
  const double drift = 1 + 0.004 * months + 0.03 * std::sin(months * 0.7 + material.id % 7);
  // The drifted price is rounded to whole cents.
  return std::round(material.quotaPrice * drift * 100) / 100;
}

}  // namespace xxj::xxjdemo
