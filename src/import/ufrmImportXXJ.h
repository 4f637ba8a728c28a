#pragma once
// The price-import form, headless: the state and operations with which one
// information-price package is merged into the price table of one open quota
// library. Only the batch use exists in this system; the form is never shown.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "import/LibraryOutcome.h"

namespace xxj {

class Dataset;
class Machine;
class UserInterface;
class TLoadedPackage;
class TCustomObject;
class TCustomObjList;
class TDekProject;
class TDek_TXXJ;
class TMaterialCodes;
class TPriceRowIndex;

// Price rows ascending by YEAR, then by ID.
int CompareYearThenId(const TCustomObject* a, const TCustomObject* b);
// A package row without a year (YEAR below 1990, as in one-price packages)
// applies to every year.
bool AppliesToYear(const TCustomObject& row, int year);

class TfrmImportXXJ {
 public:
  // ui shows the form's notices and takes its progress (none in a run
  // without a front end).
  TfrmImportXXJ(Machine& machine, UserInterface* ui);
  ~TfrmImportXXJ();
  TfrmImportXXJ(const TfrmImportXXJ&) = delete;
  TfrmImportXXJ& operator=(const TfrmImportXXJ&) = delete;

  // The package and its price period: day numbers and their calendar parts.
  TLoadedPackage* Package = nullptr;  // not owned
  std::string PackagePath;
  double StartDate = 0;
  double EndDate = 0;
  uint16_t StartYear = 0;
  uint16_t StartMonth = 0;
  uint16_t EndYear = 0;
  uint16_t EndMonth = 0;
  // The library to import into; not owned.
  TDekProject* Project = nullptr;
  // How many of the library's price rows the merge set or added; 0 when no
  // price of the package is one of the library's materials.
  int MergedRows = 0;
  bool Silent = false;
  // Skip package materials of other quota libraries.
  bool FilterByLibrary = false;
  // Cover rather than supplement the library's materials.
  bool Cover = true;
  // The region whose base price the package's material rows carry.
  int32_t RegionCode = 0;
  // 100: monthly prices per row; 600: one price (XXDJ) per row.
  int PackageLayout = 100;
  // The targets: the library's price table, the editor-tool tables.
  bool chkTXxj = true;
  bool chkTgljxxj = false;
  // When set, a merge counts into Changes the month prices that end with
  // another value than they had and the rows it adds (a dry run shows them).
  bool CountChanges = false;
  PriceChanges Changes;

  // Reads the period and merges the package's prices into Project.
  void RunBatchImport(TLoadedPackage& package);
  // The period of Package. A package that cannot go into a quota library
  // ends in an error box and the silent abort.
  void ReadPackagePeriod();
  // Turns the package's prices into rows and applies them. Package
  // materials reach a library only through the interactive form, which this
  // system never shows: the batch counts them for the progress window and
  // builds none.
  void BuildImportRows();
  // False, after a notice, when the rows could not be applied.
  bool ApplyImportRows(TCustomObjList& prices, TCustomObjList& materials, bool cover);
  void UpdateMaterialsAndPrices(TCustomObjList& prices, TCustomObjList& materials);
  // prices sorted by CompareYearThenId; the library's TXXJs ends up ordered
  // by ID, then YEAR, with one row per (ID, YEAR).
  void MergeMonthPrices(TCustomObjList& prices);
  // The library's price row of a material and year, or none; only while a
  // merge runs.
  TDek_TXXJ* FindPriceRow(int32_t materialId, int year);

 private:
  void PostMaterialProgress(int count) const;
  void BuildPriceRows(const Dataset& prices, TCustomObjList& rows);
  // Sets the months first ... last that source prices; counts into
  // changedMonths, when given, those that take another value.
  void SetMonths(TDek_TXXJ& target, const TCustomObject& source, int first, int last,
                 int64_t* changedMonths) const;
  // Merges one package row into every year of the period it applies to.
  void MergeRow(const TCustomObject& row, int32_t materialId);
  // Notes the months of a library row before the merge first writes to it.
  void RememberMonths(const TDek_TXXJ& row);
  void CountChangedMonths();

  Machine& machine_;
  UserInterface* ui_;
  std::unique_ptr<TPriceRowIndex> index_;
  // The library's material codes, from before its prices load until the
  // merge ends.
  std::unique_ptr<TMaterialCodes> materials_;
  // Whether the merge counts changed months as it writes them, each library
  // row being written once; otherwise it notes the months of each row before
  // the first write, in monthsBefore_, and compares at the end.
  bool countOnWrite_ = false;
  std::unordered_map<const TDek_TXXJ*, std::array<double, 12>> monthsBefore_;
};

}  // namespace xxj
