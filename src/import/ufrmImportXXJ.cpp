#include "import/ufrmImportXXJ.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "filedb/VelDatabase.h"
#include "import/PriceRowIndex.h"
#include "package/Dataset.h"
#include "package/uVelFile.h"
#include "platform/Machine.h"
#include "quota/DekProject.h"
#include "support/DayNumber.h"
#include "support/Errors.h"
#include "support/MessageDialog.h"
#include "support/NumberText.h"
#include "support/Progress.h"
#include "support/TextEncoding.h"
#include "support/Trace.h"
#include "support/UserInterface.h"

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

std::string ExtensionOf(const std::string& path) {
  const size_t dot = path.find_last_of(".\\");
  if (dot == std::string::npos || path[dot] != '.') return {};
  return LowerAscii(path.substr(dot));
}

// One column of a package entry, read by physical row. A column the entry
// lacks reads as empty: packages differ in which columns they carry.
class Column {
 public:
  Column(const Dataset& dataset, std::string_view name) : field_(dataset.FindField(name)) {}
  bool Exists() const { return field_ != nullptr; }
  std::string Text(size_t row) const { return field_ ? field_->AsStringAt(row) : std::string(); }
  int32_t Int(size_t row) const { return field_ ? field_->AsIntegerAt(row) : 0; }
  double Float(size_t row) const { return field_ ? field_->AsFloatAt(row) : 0; }

 private:
  const DatasetField* field_;
};

// Loads one entry, naming the package and the entry when it is damaged.
void LoadPackageEntry(TXxjFile& file, std::string_view entry, Dataset& dataset) {
  try {
    file.LoadEntry(entry, dataset);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    throw Exception(file.FileName() + Gbk(" 的 ") + std::string(entry) + Gbk(" 无法读取：") +
                    e.what());
  }
}

// The composition rows of each material as one nested detail text.
std::unordered_map<int32_t, std::string> CompositionTexts(const Dataset& compositions,
                                                          int32_t regionCode) {
  const Column id(compositions, "ID"), code(compositions, "ZMBH"), amount(compositions, "GCL"),
      kind(compositions, "LX");
  const std::string region = IntToStr(regionCode);
  std::unordered_map<int32_t, std::string> texts;
  const size_t count = static_cast<size_t>(compositions.RecordCount());
  for (size_t r = 0; r < count; ++r) {
    std::string& text = texts[id.Int(r)];
    text.append("{").append(code.Text(r)).append("||").append(amount.Text(r)).append("||");
    text.append(kind.Text(r)).append("||").append(region).append("}");
  }
  return texts;
}

void SortRows(TCustomObjList& list, TListSortCompare compare) {
  std::vector<TCustomObject*> rows = list.List();
  // Stable: of two package rows for one (YEAR, ID) the later one still wins.
  std::stable_sort(
      rows.begin(), rows.end(),
      [compare](const TCustomObject* a, const TCustomObject* b) { return compare(a, b) < 0; });
  list.ReplaceRows(std::move(rows));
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

TfrmImportXXJ::TfrmImportXXJ() = default;
TfrmImportXXJ::~TfrmImportXXJ() = default;

void TfrmImportXXJ::RunBatchImport(const std::string& packagePath) {
  // Whatever happens, the progress window is told to wait and gets to repaint.
  struct Settle {
    ~Settle() {
      try {
        PostProgress(Gbk("请稍候"), 4, 4);
        if (UserInterface* ui = CurrentUserInterface()) ui->ProcessMessages();
      } catch (...) {
        // A front end failing to repaint must not hide the import's own outcome.
      }
    }
  } settle;
  PackagePath = packagePath;
  ReadPackagePeriod();
  const CalendarMonth start = MonthOfDay(StartDate), end = MonthOfDay(EndDate);
  StartYear = start.year;
  StartMonth = start.month;
  EndYear = end.year;
  EndMonth = end.month;
  TraceLine(Gbk("从") + IntToStr(StartYear) + Gbk("年") + IntToStr(StartMonth) + Gbk("月到") +
            IntToStr(EndYear) + Gbk("年") + IntToStr(EndMonth) + Gbk("月"));
  Cover = true;
  chkTgljxxj = false;
  chkTXxj = true;
  BuildImportRows();
}

void TfrmImportXXJ::ReadPackagePeriod() {
  if (!CurrentMachine().FileExists(PackagePath)) return;
  const std::string extension = ExtensionOf(PackagePath);
  std::string problem;
  if (extension == ".xxj") {
    TXxjFile file(PackagePath, kOpenRead);
    try {
      StartDate = file.StartDate();
      EndDate = file.EndDate();
      const uint16_t version = file.Header().Version();
      if (version != 1798 && version != 1799 && version != 2304)
        problem = "package version " + IntToStr(version);
      else if (file.IndexOfEntry("TGLJZM") < 0)
        problem = "no entry TGLJZM";
    } catch (const std::exception& e) {
      problem = e.what();
    }
  } else if (extension == ".nxxj" || extension == ".exxj") {
    TFileDB db(PackagePath);
    try {
      const std::string period = db.GetPeriodText();
      const size_t comma = period.find(',');
      int32_t start = 0, end = 0, ident = 0;
      if (period.empty() || comma == std::string::npos ||
          !TryStrToInt(period.substr(0, comma), start) ||
          !TryStrToInt(period.substr(comma + 1, 20), end))
        problem = "period \"" + period + "\"";
      else if (!TryStrToInt(db.GetIdent(), ident))
        problem = "ident \"" + db.GetIdent() + "\"";
      StartDate = start;
      EndDate = end;
    } catch (const std::exception& e) {
      problem = e.what();
    }
  } else {
    return;
  }
  if (problem.empty()) return;
  TraceLine(PackagePath + ": " + problem);
  ShowErrorAndAbort(Gbk("所选择的文件不是信息价文件."), Gbk("错误"));
}

void TfrmImportXXJ::BuildImportRows() {
  // Loading a large table briefly takes room for its stored form beside its
  // rows; the library's prices and materials are loaded before the package
  // rows exist, so the two needs do not add up.
  Project->GetTXXJs();
  Project->ItemsByCode();
  TDekObjList materialRows, priceRows;
  {
    // The entries are dropped once their rows are made: the merge needs
    // the memory more.
    TXxjFile file(PackagePath, kOpenRead);
    Dataset materials, kinds, compositions, prices;
    LoadPackageEntry(file, "TGLJZM", materials);
    LoadPackageEntry(file, "tgljlx", kinds);
    LoadPackageEntry(file, "tglzmgc", compositions);
    LoadPackageEntry(file, "txxj", prices);
    PackageLayout = prices.HasField("XXDJ") ? 600 : 100;
    BuildMaterialRows(materials, compositions, materialRows);
    BuildPriceRows(prices, priceRows);
  }
  ApplyImportRows(priceRows, materialRows, Cover);
}

void TfrmImportXXJ::BuildMaterialRows(const Dataset& materials, const Dataset& compositions,
                                      TCustomObjList& rows) {
  const std::unordered_map<int32_t, std::string> compositionTexts =
      CompositionTexts(compositions, RegionCode);
  const Column dekId(materials, "DekID"), id(materials, "ID"), code(materials, "ZMBH"),
      name(materials, "ZMMC"), spec(materials, "GG"), kind(materials, "LX"),
      chapter(materials, "ZJH"), unit(materials, "DW"), scbh(materials, "SCBH"),
      scxs(materials, "SCXS"), order(materials, "XSSX"), recorded(materials, "JLRQ"),
      feeKind(materials, "FYFL"), kzbz(materials, "KZBZ"), basePrice(materials, "Dedj");
  const std::string region = IntToStr(RegionCode);
  const int count = materials.RecordCount();
  for (int r = 0; r < count; ++r) {
    PostProgress(Gbk("生成信息价，请稍候"), r + 1, count);
    if (FilterByLibrary && dekId.Int(r) != Project->LibraryID()) continue;
    auto row = std::make_unique<TDek_TGLJZM>();
    row->SetIntValue(TDek_TGLJZM::ID, id.Int(r));
    row->SetStrValue(TDek_TGLJZM::ZMBH, code.Text(r));
    row->SetStrValue(TDek_TGLJZM::ZMMC, name.Text(r));
    row->SetStrValue(TDek_TGLJZM::GG, spec.Text(r));
    row->SetIntValue(TDek_TGLJZM::LX, kind.Int(r));
    row->SetIntValue(TDek_TGLJZM::ZJH, chapter.Int(r));
    row->SetStrValue(TDek_TGLJZM::DW, unit.Text(r));
    row->SetIntValue(TDek_TGLJZM::SCBH, scbh.Int(r));
    row->SetFloatValue(TDek_TGLJZM::SCXS, scxs.Float(r));
    row->SetIntValue(TDek_TGLJZM::XSSX, order.Int(r));
    row->SetFloatValue(TDek_TGLJZM::JLRQ, recorded.Float(r));
    row->SetIntValue(TDek_TGLJZM::FYFL, feeKind.Int(r));
    if (kzbz.Exists()) row->SetIntValue(TDek_TGLJZM::KZBZ, kzbz.Int(r));
    row->SetIntValue(TDek_TGLJZM::LXBZ, 1);
    row->SetStrValue(TDek_TGLJZM::TGLJZM_DJ, "{" + region + "||" + basePrice.Text(r) + "||0}");
    const auto texts = compositionTexts.find(id.Int(r));
    if (texts != compositionTexts.end()) row->SetStrValue(TDek_TGLJZM::TGLZMGC, texts->second);
    // Only the interactive form applies package materials; a batch builds
    // each row and lets it go, rather than holding rows nobody reads.
    if (!Silent) rows.AddObj(std::move(row));
  }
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
  for (int r = 0; r < count; ++r) {
    if ((r + 1) % 10 == 0) PostProgress(Gbk("生成信息价，请稍候"), r + 1, count);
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
    TraceLine(Project->FileName() + ": " + e.what());
  } catch (...) {
  }
  ShowMessageDialog(Gbk("导入信息价失败"), Gbk("提示"), kMbIconInformation);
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
  if (!library) throw Exception(Project->FileName() + ": price table TXXJ is not available");
  index_ = std::make_unique<TPriceRowIndex>(*library);
  try {
    const int count = prices.Count();
    for (int i = 0; i < count; ++i) {
      if (i % 10 == 0) PostProgress(Gbk("正在从文件导入数据，请稍候...."), i, count);
      const TCustomObject& row = *prices.Items(i);
      const std::string_view code = row.GetStrView(TDek_TXXJ_Ex::ZMBH);
      // The project finds codes without regard to case; prices match exactly.
      const TDek_TGLJZM* material = Project->FindItemByCode(code);
      if (!material || material->GetStrView(TDek_TGLJZM::ZMBH) != code) continue;
      MergeRow(row, material->GetIntValue(TDek_TGLJZM::ID));
    }
  } catch (...) {
    // What was merged so far stays: the library is saved all the same.
    index_.reset();
    throw;
  }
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
    if (TDek_TXXJ* target = FindPriceRow(materialId, y)) {
      SetMonths(*target, row, first, last);
      continue;
    }
    auto fresh = std::make_unique<TDek_TXXJ>();
    fresh->SetIntValue(TDek_TXXJ::ID, materialId);
    fresh->SetIntValue(TDek_TXXJ::YEAR, y);
    SetMonths(*fresh, row, first, last);
    index_->Add(std::move(fresh));
  }
}

void TfrmImportXXJ::SetMonths(TDek_TXXJ& target, const TCustomObject& source, int first,
                              int last) const {
  // Only a price above 0 counts: 0, negative or empty leaves the month alone.
  for (int m = first; m <= last; ++m) {
    const double value = source.GetFloatValue(MonthProp(m));
    if (std::isfinite(value) && value > 0) target.SetFloatValue(MonthProp(m), value);
  }
  double sum = 0;
  for (int m = 1; m <= 12; ++m) sum += target.GetFloatValue(MonthProp(m));
  target.SetFloatValue(TDek_TXXJ::YAVG, sum / 12);
}

}  // namespace xxj
