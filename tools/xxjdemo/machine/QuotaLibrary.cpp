// A .Dek quota library of a later edition: its version row, its materials
// with five years and eight months of prices, and the region list the
// price import takes its region from.

#include <memory>

#include "Demo.h"
#include "filedb/MatrixData.h"
#include "filedb/VelDatabase.h"
#include "platform/Machine.h"
#include "quota/BaseDekClasses.h"
#include "quota/DekObjects.h"
#include "quota/StoredRowTables.h"
#include "quota/uObjList.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"

namespace xxj::xxjdemo {
namespace {

// Six region names in source text; the loop below stores each one through Gbk() in this order, so
// their position decides each row's numbers.
constexpr const char* kRegions[] = {"深圳市", "福田区", "罗湖区", "南山区", "宝安区", "龙岗区"};

// Type 21 of the dictionary is the region list.
constexpr int kRegionListType = 21;

// Serializes the rows into a matrix and writes that matrix under the table name. Each table of the
// library is written once, by one call.
void WriteRows(TFileDB& db, const char* table, const TDekObjList& rows) {
  TMatrix matrix;
  SaveRowsToMatrix(rows, matrix);
  db.WriteTable(table, matrix);
}

}  // namespace

void WriteQuotaLibrary(Machine& machine, const std::string& path, int libraryId,
                       const std::string& name, const std::vector<Material>& materials) {
  // The folder is made first, and any earlier file at path is deleted before TFileDB opens it, so
  // the library is rebuilt rather than added to.
  machine.ForceDirectories(ExtractFilePath(path));
  machine.DeleteFile(path);
  TFileDB db(machine, path);
  db.SetIdent("Dek");

  // A single version row carries the library id and name given by the caller.
  TDekObjList versions(true);
  auto version = std::make_unique<TDek_TVersion>();
  version->SetIntValue(TDek_TVersion::DEKID, libraryId);
  version->SetStrValue(TDek_TVersion::DEKMC, name);
  versions.AddObj(std::move(version));
  WriteRows(db, "TVersion", versions);

  TDekObjList regions(true);
  // Row i gets ID and DM i + 1 and Sequence i, so the third name gets ID 3, DM 3 and Sequence 2.
  for (int i = 0; i < static_cast<int>(std::size(kRegions)); ++i) {
    auto row = std::make_unique<TDek_TZD>();
    row->SetIntValue(TDek_TZD::ID, i + 1);
    row->SetIntValue(TDek_TZD::LX, kRegionListType);
    row->SetIntValue(TDek_TZD::DM, i + 1);
    row->SetStrValue(TDek_TZD::ZWMC, Gbk(kRegions[i]));
    row->SetIntValue(TDek_TZD::Sequence, i);
    regions.AddObj(std::move(row));
  }
  WriteRows(db, "TZD", regions);

  TDekObjList items(true);
  for (const Material& m : materials) {
    auto row = std::make_unique<TDek_TGLJZM>();
    row->SetIntValue(TDek_TGLJZM::ID, m.id);
    row->SetStrValue(TDek_TGLJZM::ZMBH, m.code);
    row->SetStrValue(TDek_TGLJZM::ZMMC, m.name);
    row->SetStrValue(TDek_TGLJZM::GG, m.spec);
    row->SetStrValue(TDek_TGLJZM::DW, m.unit);
    row->SetIntValue(TDek_TGLJZM::LX, m.kind);
    row->SetIntValue(TDek_TGLJZM::LXBZ, 1);
    // The int cast drops the fraction of the quota price, so a price of 12.7 is stored as
    // "{1||12||0}".
    row->SetStrValue(TDek_TGLJZM::TGLJZM_DJ,
                     "{1||" + std::to_string(static_cast<int>(m.quotaPrice)) + "||0}");
    items.AddObj(std::move(row));
  }
  WriteRows(db, "TGLJZM", items);

  TDekObjList prices(true);
  for (const Material& m : materials) {
    // There is one TXXJ row per material and year, 2021 through 2026. That is six rows per
    // material, so 3000 materials give 18000 rows.
    for (int year = 2021; year <= 2026; ++year) {
      auto row = std::make_unique<TDek_TXXJ>();
      row->SetIntValue(TDek_TXXJ::ID, m.id);
      row->SetIntValue(TDek_TXXJ::YEAR, year);
      // Only 2026 stops after August; its month fields from September on are not set here.
      const int months = year == 2026 ? 8 : 12;
      double sum = 0;
      for (int month = 1; month <= months; ++month) {
        const double value = MarketPrice(m, year, month);
        // The month fields are taken as consecutive from JAN, so month 3 is written to JAN + 2.
        row->SetFloatValue(TDek_TXXJ::JAN + month - 1, value);
        sum += value;
      }
      row->SetFloatValue(TDek_TXXJ::YAVG, sum / 12);
      prices.AddObj(std::move(row));
    }
  }
  WriteRows(db, "TXXJ", prices);
}

}  // namespace xxj::xxjdemo
