#include "import/ufrmImportXXJ.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "import/PriceRowIndex.h"
#include "package/Dataset.h"
#include "package/LoadedPackage.h"
#include "quota/DekProject.h"
#include "quota/MaterialCodes.h"
#include "quota/RowArena.h"
#include "support/base/DayNumber.h"
#include "support/base/Errors.h"
#include "support/base/NumberText.h"
#include "support/base/TextEncoding.h"
#include "support/services/MessageDialog.h"
#include "support/services/Progress.h"
#include "support/services/Trace.h"
#include "support/services/UserInterface.h"

namespace xxj {

namespace {

// Months of a price row: JAN ... DEC, numbered 1 ... 12.
int MonthProp(int month) {
  return TDek_TXXJ::JAN + month - 1;
}

struct CalendarMonth {
  uint16_t year;
  uint16_t month;
};

CalendarMonth MonthOfDay(double dayNumber) {
  const CalendarDate date = DateOfDayNumber(static_cast<int64_t>(std::floor(dayNumber)));
  return {static_cast<uint16_t>(date.year), static_cast<uint16_t>(date.month)};
}

// One column of a package entry, read by physical row. A column the entry
// lacks reads as empty: packages differ in which columns they carry.
class Column {
 public:
  Column(const Dataset& dataset, std::string_view name) : field_(dataset.FindField(name)) {}
  std::string Text(size_t row) const { return field_ ? field_->AsStringAt(row) : std::string(); }
  int32_t Int(size_t row) const { return field_ ? field_->AsIntegerAt(row) : 0; }
  double Float(size_t row) const { return field_ ? field_->AsFloatAt(row) : 0; }

 private:
  const DatasetField* field_;
};

void SortRows(TCustomObjList& list, TListSortCompare compare) {
  std::vector<TCustomObject*> rows = list.List();
  // Stable: of two package rows for one (YEAR, ID) the later one still wins.
  std::stable_sort(
      rows.begin(), rows.end(),
      [compare](const TCustomObject* a, const TCustomObject* b) { return compare(a, b) < 0; });
  list.ReplaceRows(std::move(rows));
}

// Whether two package rows would write one library row: the same material
// in the same year, or in every year (a row without one). Rows without a
// material of the library write nothing.
bool PackageRepeatsALibraryRow(const TCustomObjList& prices, const TMaterialCodes& materials) {
  std::vector<std::pair<int32_t, int32_t>> written;  // material, year (0: every year)
  written.reserve(static_cast<size_t>(prices.Count()));
  for (const TCustomObject* row : prices.List()) {
    const std::optional<int32_t> material = materials.IdOf(row->GetStrView(TDek_TXXJ_Ex::ZMBH));
    if (!material) continue;
    const int32_t year = row->GetIntValue(TDek_TXXJ::YEAR);
    written.emplace_back(*material, year < 1990 ? 0 : year);
  }
  std::sort(written.begin(), written.end());
  for (size_t i = 1; i < written.size(); ++i) {
    const auto& [material, year] = written[i];
    const auto& [previousMaterial, previousYear] = written[i - 1];
    if (material == previousMaterial && (year == previousYear || previousYear == 0)) return true;
  }
  return false;
}

}  // namespace

int CompareYearThenId(const TCustomObject* a, const TCustomObject* b) {
  const int32_t ya = a->GetIntValue(TDek_TXXJ::YEAR), yb = b->GetIntValue(TDek_TXXJ::YEAR);
  if (ya != yb) return ya < yb ? -1 : 1;
  const int32_t ia = a->GetIntValue(TDek_TXXJ::ID), ib = b->GetIntValue(TDek_TXXJ::ID);
  if (ia != ib) return ia < ib ? -1 : 1;
  return 0;
}

bool AppliesToYear(const TCustomObject& row, int year) {
  const int32_t rowYear = row.GetIntValue(TDek_TXXJ::YEAR);
  return rowYear < 1990 || rowYear == year;
}

TfrmImportXXJ::TfrmImportXXJ(Machine& machine, UserInterface* ui) : machine_(machine), ui_(ui) {}
TfrmImportXXJ::~TfrmImportXXJ() = default;

void TfrmImportXXJ::RunBatchImport(TLoadedPackage& package) {
  // Whatever happens, the progress window is told to wait and gets to
  // repaint: its handler of the progress message lets pending messages
  // through.
  struct Settle {
    UserInterface* ui;
    ~Settle() {
      try {
        PostProgress(ui, Gbk("请稍候"), 4, 4);
      } catch (...) {
        // A front end failing to repaint must not hide the import's own outcome.
      }
    }
  } settle{ui_};
  Package = &package;
  PackagePath = package.Path();
  ReadPackagePeriod();
  const CalendarMonth start = MonthOfDay(StartDate), end = MonthOfDay(EndDate);
  StartYear = start.year;
  StartMonth = start.month;
  EndYear = end.year;
  EndMonth = end.month;
  TraceLine(machine_, Gbk("从") + IntToStr(StartYear) + Gbk("年") + IntToStr(StartMonth) +
                          Gbk("月到") + IntToStr(EndYear) + Gbk("年") + IntToStr(EndMonth) +
                          Gbk("月"));
  Cover = true;
  chkTgljxxj = false;
  chkTXxj = true;
  BuildImportRows();
}

void TfrmImportXXJ::ReadPackagePeriod() {
  StartDate = Package->StartDate();
  EndDate = Package->EndDate();
  const std::string& problem = Package->QuotaLibraryProblem();
  if (problem.empty()) return;
  TraceLine(machine_, PackagePath + ": " + problem);
  ShowErrorAndAbort(ui_, Gbk("所选择的文件不是信息价文件."), Gbk("错误"));
}

void TfrmImportXXJ::BuildImportRows() {
  // Reading a stored table briefly takes room for its whole stream form:
  // the material codes are read before the prices load, and the prices
  // before the package rows exist, so no two of those needs add up.
  materials_ = std::make_unique<TMaterialCodes>(*Project);
  Project->GetTXXJs();
  const Dataset& prices = Package->Prices();
  PackageLayout = Package->Layout();
  PostMaterialProgress(Package->MaterialCount());
  TDekObjList materialRows, priceRows;
  BuildPriceRows(prices, priceRows);
  ApplyImportRows(priceRows, materialRows, Cover);
}

void TfrmImportXXJ::PostMaterialProgress(int count) const {
  const std::string text = Gbk("生成信息价，请稍候");
  for (int r = 0; r < count; ++r) PostProgress(ui_, text, r + 1, count);
}

void TfrmImportXXJ::BuildPriceRows(const Dataset& prices, TCustomObjList& rows) {
  // Every row takes part; rows are matched by code, not by library.
  const bool onePrice = PackageLayout == 600;
  const Column id(prices, "ID"), year(prices, "YEAR"), average(prices, "YAVG"),
      code(prices, onePrice ? "GLJBH" : "ZMBH"), name(prices, onePrice ? "GLJMC" : "ZMMC"),
      kind(prices, onePrice ? "GLLX" : "LX"), spec(prices, "GG"), unit(prices, "DW"),
      basePrice(prices, "DEDJ"), price(prices, "XXDJ");
  static constexpr const char* kMonthColumns[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  std::vector<Column> months;
  for (const char* month : kMonthColumns) months.emplace_back(prices, month);
  const int count = prices.RecordCount();
  const std::string progressText = Gbk("生成信息价，请稍候");
  const RowArena arena;
  for (int r = 0; r < count; ++r) {
    if ((r + 1) % 10 == 0) PostProgress(ui_, progressText, r + 1, count);
    auto row = std::make_unique<TDek_TXXJ_Ex>();
    if (onePrice) {
      const double value = price.Float(r);
      for (int m = 1; m <= 12; ++m) row->SetFloatValue(MonthProp(m), value);
      row->SetFloatValue(TDek_TXXJ::YAVG, value);
      row->SetFloatValue(TDek_TXXJ_Ex::XXDJ, value);
    } else {
      row->SetIntValue(TDek_TXXJ::ID, id.Int(r));
      row->SetIntValue(TDek_TXXJ::YEAR, year.Int(r));
      for (int m = 1; m <= 12; ++m) row->SetFloatValue(MonthProp(m), months[m - 1].Float(r));
      row->SetFloatValue(TDek_TXXJ::YAVG, average.Float(r));
    }
    row->SetStrValue(TDek_TXXJ_Ex::ZMBH, code.Text(r));
    row->SetStrValue(TDek_TXXJ_Ex::ZMMC, name.Text(r));
    row->SetIntValue(TDek_TXXJ_Ex::LX, kind.Int(r));
    row->SetStrValue(TDek_TXXJ_Ex::GG, spec.Text(r));
    row->SetStrValue(TDek_TXXJ_Ex::DW, unit.Text(r));
    row->SetFloatValue(TDek_TXXJ_Ex::DEDJ, basePrice.Float(r));
    rows.AddObj(std::move(row));
  }
}

bool TfrmImportXXJ::ApplyImportRows(TCustomObjList& prices, TCustomObjList& materials,
                                    bool /*cover*/) {
  try {
    SortRows(prices, CompareYearThenId);
    if (chkTXxj) UpdateMaterialsAndPrices(prices, materials);
    return true;
  } catch (const std::exception& e) {
    TraceLine(machine_, Project->FileName() + ": " + e.what());
  } catch (...) {
  }
  ShowMessageDialog(ui_, Gbk("导入信息价失败"), Gbk("提示"), kMbIconInformation);
  return false;
}

void TfrmImportXXJ::UpdateMaterialsAndPrices(TCustomObjList& prices,
                                             TCustomObjList& /*materials*/) {
  // Package materials reach a library only through the interactive form,
  // which this system never shows; the batch merges prices alone.
  if (!Silent) throw Exception("the interactive price import is not available");
  MergeMonthPrices(prices);
}

void TfrmImportXXJ::MergeMonthPrices(TCustomObjList& prices) {
  TDekObjList* library = Project->GetTXXJs();
  if (!library)
    throw Exception(Gbk("定额库") + Project->FileName() + Gbk("的信息价表TXXJ无法使用"));
  if (!materials_) materials_ = std::make_unique<TMaterialCodes>(*Project);
  const TMaterialCodes& materials = *materials_;
  index_ = std::make_unique<TPriceRowIndex>(machine_, *library);
  Changes = {};
  monthsBefore_.clear();
  // Each library row is written once unless two package rows name the same
  // material and year: then a month may be written twice, or set back, and
  // only the months as they were before the merge tell what changed.
  countOnWrite_ = CountChanges && !PackageRepeatsALibraryRow(prices, materials);
  try {
    const int count = prices.Count();
    const std::string progressText = Gbk("正在从文件导入数据，请稍候....");
    for (int i = 0; i < count; ++i) {
      if (i % 10 == 0) PostProgress(ui_, progressText, i, count);
      const TCustomObject& row = *prices.Items(i);
      const std::string_view code = row.GetStrView(TDek_TXXJ_Ex::ZMBH);
      // The project finds codes without regard to case; prices match exactly.
      const std::optional<int32_t> material = materials.IdOf(code);
      if (!material) continue;
      MergeRow(row, *material);
    }
  } catch (...) {
    // What was merged so far stays: the library is saved all the same.
    index_.reset();
    materials_.reset();
    throw;
  }
  materials_.reset();
  CountChangedMonths();
  index_->Finish();
  index_.reset();
  library->SortAndDedupe({"ID", "YEAR"});
}

TDek_TXXJ* TfrmImportXXJ::FindPriceRow(int32_t materialId, int year) {
  return index_ ? index_->Find(materialId, year) : nullptr;
}

void TfrmImportXXJ::MergeRow(const TCustomObject& row, int32_t materialId) {
  for (int y = StartYear; y <= EndYear; ++y) {
    if (!AppliesToYear(row, y)) continue;
    const int first = y > StartYear ? 1 : StartMonth;
    const int last = y < EndYear ? 12 : EndMonth;
    ++MergedRows;
    if (TDek_TXXJ* target = FindPriceRow(materialId, y)) {
      RememberMonths(*target);
      SetMonths(*target, row, first, last, countOnWrite_ ? &Changes.monthPrices : nullptr);
      continue;
    }
    auto fresh = std::make_unique<TDek_TXXJ>();
    fresh->SetIntValue(TDek_TXXJ::ID, materialId);
    fresh->SetIntValue(TDek_TXXJ::YEAR, y);
    if (CountChanges) ++Changes.newRows;
    RememberMonths(*fresh);
    SetMonths(*fresh, row, first, last, countOnWrite_ ? &Changes.monthPrices : nullptr);
    index_->Add(std::move(fresh));
  }
}

void TfrmImportXXJ::SetMonths(TDek_TXXJ& target, const TCustomObject& source, int first,
                              int last, int64_t* changedMonths) const {
  // Only a price above 0 counts: 0, negative or empty leaves the month alone.
  for (int m = first; m <= last; ++m) {
    const double value = source.GetFloatValue(MonthProp(m));
    if (!std::isfinite(value) || value <= 0) continue;
    if (changedMonths != nullptr && target.GetFloatValue(MonthProp(m)) != value) ++*changedMonths;
    target.SetFloatValue(MonthProp(m), value);
  }
  double sum = 0;
  for (int m = 1; m <= 12; ++m) sum += target.GetFloatValue(MonthProp(m));
  target.SetFloatValue(TDek_TXXJ::YAVG, sum / 12);
}

void TfrmImportXXJ::RememberMonths(const TDek_TXXJ& row) {
  if (!CountChanges || countOnWrite_) return;
  const auto [entry, added] = monthsBefore_.try_emplace(&row);
  if (!added) return;
  for (int m = 1; m <= 12; ++m) entry->second[m - 1] = row.GetFloatValue(MonthProp(m));
}

// Counted once the merge is over: two package rows for one material and
// year write the same month twice, and a month set back to its old value
// does not change.
void TfrmImportXXJ::CountChangedMonths() {
  for (const auto& [row, before] : monthsBefore_) {
    for (int m = 1; m <= 12; ++m)
      if (row->GetFloatValue(MonthProp(m)) != before[m - 1]) ++Changes.monthPrices;
  }
  monthsBefore_.clear();
}

}  // namespace xxj
