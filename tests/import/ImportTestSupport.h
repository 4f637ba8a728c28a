#pragma once
// Small quota libraries and information-price packages for the import tests,
// written through the machine they are given, and the price rows read back.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "import/StatusLine.h"

namespace xxj {
class Machine;
}

namespace xxj::testing {

// The progress window's status line as the routes leave it.
class RecordingStatus : public StatusLine {
 public:
  void AppendStatus(const std::string& text, bool reset) override {
    if (reset) line = "    ";
    line += text;
  }
  std::string line;
};

// Day number of the first day of a month.
int32_t MonthStart(int year, int month);

// One price row of a library: ID, YEAR, JAN ... DEC, YAVG.
struct Prices {
  int32_t id = 0;
  int32_t year = 0;
  std::array<double, 12> months{};
  double yavg = 0;
  bool operator==(const Prices&) const = default;
};

struct LibrarySpec {
  int32_t libraryId = 102013;
  // Materials: ID and code.
  std::vector<std::pair<int32_t, std::string>> items;
  std::vector<Prices> prices;
  // Region 21 entries (number, name); none makes a library without regions.
  std::vector<std::pair<int32_t, std::string>> regions = {{3, "shenzhen"}};
};
void WriteLibrary(Machine& machine, const std::string& path, const LibrarySpec& spec);
// The library's TXXJ rows in the order the file holds them.
std::vector<Prices> ReadPrices(Machine& machine, const std::string& path);

struct PackageSpec {
  int32_t start = 0;  // day numbers
  int32_t end = 0;
  uint16_t version = 2304;
  int32_t libraryId = 102013;
  // Entry name and CSV text (a known entry's columns, or "NAME:type" headers).
  std::vector<std::pair<std::string, std::string>> entries;
};
void WritePackage(Machine& machine, const std::string& path, const PackageSpec& spec);

// The header of a monthly TXXJ entry and one of its rows.
extern const char* const kMonthlyHeader;
std::string MonthlyRow(int year, const std::string& code, int id,
                       const std::map<int, double>& months);
// A TGLJZM entry naming the codes (library 102013).
std::string MaterialEntry(const std::vector<std::pair<int32_t, std::string>>& items);

}  // namespace xxj::testing
