/*
 * Builds and reads the library databases and packages that import tests run against. Libraries are
 * written table by table: typed rows are filled, turned into a matrix and stored under a table
 * name, and the price table can be read back in stored order. Packages get a header followed by
 * entries, each given as CSV text that is converted to a dataset and serialized. The CSV helpers
 * produce text whose columns match those entry layouts.
 */
#include "import/ImportTestSupport.h"

#include <chrono>

#include "filedb/MatrixData.h"
#include "filedb/MemStream.h"
#include "filedb/VelDatabase.h"
#include "package/Adtg.h"
#include "package/Dataset.h"
#include "package/EntryCsv.h"
#include "package/uVelFile.h"
#include "platform/Machine.h"
#include "quota/DekProject.h"
#include "quota/StoredRowTables.h"

namespace xxj::testing {

// Counts days from 1899-12-30 to the first of the month; for example, 1900-01-01 gives 2.
int32_t MonthStart(int year, int month) {
  using namespace std::chrono;
  const sys_days day{std::chrono::year(year) / month / 1};
  return (day - sys_days{std::chrono::year(1899) / December / 30}).count();
}

namespace {

// Month m is stored at field JAN + m, which assumes the twelve month fields are numbered
// consecutively.
void SetPrices(TBaseDek& row, const Prices& p) {
  row.SetIntValue(TDek_TXXJ::ID, p.id);
  row.SetIntValue(TDek_TXXJ::YEAR, p.year);
  for (int m = 0; m < 12; ++m) row.SetFloatValue(TDek_TXXJ::JAN + m, p.months[m]);
  row.SetFloatValue(TDek_TXXJ::YAVG, p.yavg);
}

void WriteRows(TFileDB& db, const std::string& table, const TDekObjList& rows) {
  TMatrix matrix;
  SaveRowsToMatrix(rows, matrix);
  db.WriteTable(table, matrix);
}

}  // namespace

void WriteLibrary(Machine& machine, const std::string& path, const LibrarySpec& spec) {
  // The old file is deleted first, so the library always starts empty.
  machine.DeleteFile(path);
  TFileDB db(machine, path);
  db.SetIdent("Dek");
  TDekObjList version, items, prices, regions;
  auto v = std::make_unique<TDek_TVersion>();
  v->SetIntValue(TDek_TVersion::DEKID, spec.libraryId);
  version.AddObj(std::move(v));
  WriteRows(db, "TVersion", version);
  for (const auto& [id, code] : spec.items) {
    auto row = std::make_unique<TDek_TGLJZM>();
    row->SetIntValue(TDek_TGLJZM::ID, id);
    row->SetStrValue(TDek_TGLJZM::ZMBH, code);
    items.AddObj(std::move(row));
  }
  WriteRows(db, "TGLJZM", items);
  for (const Prices& p : spec.prices) {
    auto row = std::make_unique<TDek_TXXJ>();
    SetPrices(*row, p);
    prices.AddObj(std::move(row));
  }
  WriteRows(db, "TXXJ", prices);
  // Region rows get LX 21 and sequence numbers 1, 2, … in spec order.
  int sequence = 0;
  for (const auto& [number, name] : spec.regions) {
    auto row = std::make_unique<TDek_TZD>();
    row->SetIntValue(TDek_TZD::LX, 21);
    row->SetIntValue(TDek_TZD::DM, number);
    row->SetStrValue(TDek_TZD::ZWMC, name);
    row->SetIntValue(TDek_TZD::Sequence, ++sequence);
    regions.AddObj(std::move(row));
  }
  // One extra row with LX 7 and DM 99 is always appended, so TZD has one more row than
  // spec.regions, even when that list is empty.
  auto other = std::make_unique<TDek_TZD>();
  other->SetIntValue(TDek_TZD::LX, 7);
  other->SetIntValue(TDek_TZD::DM, 99);
  regions.AddObj(std::move(other));
  WriteRows(db, "TZD", regions);
}

std::vector<Prices> ReadPrices(Machine& machine, const std::string& path) {
  // Straight from the table: a project sorts the rows it loads.
  TFileDB db(machine, path);
  TDekObjList rows;
  LoadTableRows(db, "TXXJ", TDek_TXXJ::ClassRef(), rows);
  std::vector<Prices> result;
  for (const TCustomObject* row : rows.List()) {
    Prices p;
    p.id = row->GetIntValue(TDek_TXXJ::ID);
    p.year = row->GetIntValue(TDek_TXXJ::YEAR);
    for (int m = 0; m < 12; ++m) p.months[m] = row->GetFloatValue(TDek_TXXJ::JAN + m);
    p.yavg = row->GetFloatValue(TDek_TXXJ::YAVG);
    result.push_back(p);
  }
  return result;
}

void WritePackage(Machine& machine, const std::string& path, const PackageSpec& spec) {
  // The header is saved before any entry is added.
  TXxjFile file(machine, path, kCreatePackage);
  PackageHeader& header = file.Header();
  header.SetVersion(spec.version);
  header.SetLibraryId(spec.libraryId);
  header.SetStartDate(spec.start);
  header.SetEndDate(spec.end);
  file.SaveHeader();
  for (const auto& [entry, csv] : spec.entries) {
    Dataset dataset;
    // Each CSV is parsed into a dataset, serialized with WriteAdtg and stored under its entry
    // name.
    DatasetFromCsv(csv, entry, entry, dataset);
    const std::string bytes = WriteAdtg(dataset, entry);
    TMemStream content;
    content.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    file.AddEntry(content, entry, true);
  }
}

// The column order must match the fields MonthlyRow writes.
const char* const kMonthlyHeader =
    "Year,ZMBH,DekID,ZMMC,DW,LX,GG,DEDJ,ID,Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec,"
    "Yavg\n";

std::string MonthlyRow(int year, const std::string& code, int id,
                       const std::map<int, double>& months) {
  // For example, MonthlyRow(2018, "A1", 5, {{3, 2.5}}) ends "…1.5,5,,,2.500000,,,,,,,,,,0\n":
  // months missing from the map stay empty and Yavg is always 0.
  std::string row =
      std::to_string(year) + "," + code + ",102013,name,t,2,spec,1.5," + std::to_string(id);
  for (int m = 1; m <= 12; ++m) {
    row += ",";
    const auto it = months.find(m);
    if (it != months.end()) row += std::to_string(it->second);
  }
  return row + ",0\n";
}

std::string MaterialEntry(const std::vector<std::pair<int32_t, std::string>>& items) {
  // Every material row gets DekID 102013, the name "name" and a price of 2.5.
  std::string csv = "DekID,ID,ZMBH,zmmc,DEDJ\n";
  for (const auto& [id, code] : items)
    csv += "102013," + std::to_string(id) + "," + code + ",name,2.5\n";
  return csv;
}

}  // namespace xxj::testing
