/*
 * Builds the price package the benchmarks import. It saves a header with the library ID and the
 * period, then adds two ADTG entries through AddEntry. TGLJZM lists every library item with the ID
 * (r + 1) and ItemCode(r) that WriteLibrary gives it. TXXJ holds, for each item in turn, a 2018
 * record and a 2019 record.
 */
#pragma once
// The monthly package the benchmarks import: every material of the realistic
// library (RealisticLibrary.h) with a 2018 row (November, December) and a
// 2019 row (January to March), as the price office publishes them.

#include <string>
#include <vector>

#include "RealisticLibrary.h"
#include "filedb/MemStream.h"
#include "package/Adtg.h"
#include "package/Dataset.h"
#include "package/uVelFile.h"
#include "support/base/DayNumber.h"

namespace xxj::bench {

// Day number of the first day of the month; the end date in the header is the start of March, the
// period's last month.
inline int32_t MonthStart(int year, int month) {
  return static_cast<int32_t>(DayNumber(year, month, 1));
}

// Each char becomes one UTF-16 unit unchanged, which gives the right text only for ASCII, as item
// codes are.
inline std::u16string Wide(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

inline void AddEntry(TXxjFile& file, const Dataset& dataset, const std::string& name) {
  // Serializes the dataset as ADTG under the entry name and passes the bytes to the package
  // through an in-memory stream.
  const std::string bytes = WriteAdtg(dataset, name);
  TMemStream content;
  content.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  file.AddEntry(content, name, true);
}

// path is a machine path.
inline void WritePackage(Machine& machine, const std::string& path, const LibrarySize& size) {
  TXxjFile file(machine, path, kCreatePackage);
  file.Header().SetLibraryId(size.libraryId);
  file.Header().SetStartDate(MonthStart(2018, 11));
  file.Header().SetEndDate(MonthStart(2019, 3));
  file.SaveHeader();
  {
    // Scoped so the names code and id can be declared again for the price dataset.
    Dataset materials;
    auto& dekId = materials.AddField("DekID", FieldKind::Integer);
    auto& id = materials.AddField("ID", FieldKind::Integer);
    auto& code = materials.AddField("ZMBH", FieldKind::Text, 50);
    auto& name = materials.AddField("zmmc", FieldKind::Text, 250);
    auto& basePrice = materials.AddField("DEDJ", FieldKind::Currency);
    for (int r = 0; r < size.items; ++r) {
      dekId.AppendInt(size.libraryId);
      id.AppendInt(r + 1);
      code.AppendText(Wide(ItemCode(r)));
      name.AppendText(u"material");
      basePrice.AppendInt(125000 + r);
      materials.CommitRecord();
    }
    AddEntry(file, materials, "TGLJZM");
  }
  Dataset prices;
  auto& year = prices.AddField("Year", FieldKind::Integer);
  auto& code = prices.AddField("ZMBH", FieldKind::Text, 50);
  auto& id = prices.AddField("ID", FieldKind::Integer);
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::vector<DatasetField*> months;
  // Month fields are kept in calendar order, so months[m - 1] is month m.
  for (const char* month : kMonths) months.push_back(&prices.AddField(month, FieldKind::Double));
  auto& average = prices.AddField("Yavg", FieldKind::Integer);
  // Two records per item: 20,000 items give 40,000 price records.
  for (int r = 0; r < size.items; ++r) {
    for (int y = 2018; y <= 2019; ++y) {
      year.AppendInt(y);
      code.AppendText(Wide(ItemCode(r)));
      id.AppendInt(r + 1);
      for (int m = 1; m <= 12; ++m) {
        // Example: item 0 in November gets 100 + 11 / 4.0 = 102.75; months outside the period get
        // a null, so each month field still gets one value per record.
        const bool inPeriod = y == 2018 ? m >= 11 : m <= 3;
        if (inPeriod)
          months[m - 1]->AppendDouble(100 + (r * 13 + m) % 900 / 4.0);
        else
          months[m - 1]->AppendNull();
      }
      average.AppendInt(0);
      prices.CommitRecord();
    }
  }
  AddEntry(file, prices, "TXXJ");
}

}  // namespace xxj::bench
