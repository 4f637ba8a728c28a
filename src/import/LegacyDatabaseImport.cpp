// The legacy engine: the prices of one package written into the quota
// databases of a 2006-edition installation, set-wise through SQL: the
// package rows go into the temporary table TIMPXXJTMP of each database, then
// one UPDATE and one INSERT per calendar year bring them into TXXJ.
#include "import/LegacyDatabaseImport.h"

#include <array>
#include <map>
#include <optional>
#include <unordered_set>

#include "import/LibraryKeeper.h"
#include "package/Dataset.h"
#include "package/LoadedPackage.h"
#include "platform/DataAccess.h"
#include "platform/IniFile.h"
#include "platform/Machine.h"
#include "platform/SqlReader.h"
#include "support/base/Errors.h"
#include "support/base/LibraryId.h"
#include "support/base/NumberText.h"
#include "support/base/TextEncoding.h"
#include "support/base/TextRoutines.h"
#include "support/services/FileRoutines.h"
#include "support/services/Leftovers.h"
#include "support/services/MessageDialog.h"
#include "support/services/Progress.h"
#include "support/services/Trace.h"
#include "support/services/UserInterface.h"

namespace xxj {

struct TLegacyDatabaseImport::LegacyDatabase {
  LegacyDatabase(Machine& machine, const SqlEngine& engine) : cnn(machine, engine) {}

  SqlConnection cnn;
  SqlQuery qryTemp;
  SqlCursor qryWrite;
  const Dataset* qryXXJ = nullptr;  // the package's price entry, shared with the other routes

  // The queries go first, so closing the connection ends its transaction.
  void CloseAll() {
    qryWrite.Close();
    qryTemp.Close();
    cnn.Close();
  }
  ~LegacyDatabase() { CloseAll(); }
};

TLegacyDatabaseImport::TLegacyDatabaseImport(Machine& machine, UserInterface* ui,
                                             StatusLine& status, const SqlEngine& engine)
    : machine_(machine),
      ui_(ui),
      status_(status),
      legacy_(std::make_unique<LegacyDatabase>(machine, engine)) {}

TLegacyDatabaseImport::TLegacyDatabaseImport(Machine& machine, UserInterface* ui,
                                             StatusLine& status)
    : TLegacyDatabaseImport(machine, ui, status, DefaultSqlEngine()) {}

TLegacyDatabaseImport::~TLegacyDatabaseImport() = default;

bool TLegacyDatabaseImport::Import(TLoadedPackage& package, const TImportSettings& settings,
                                   const TInstallation& installation, RouteOutput& output) {
  Settings = settings;
  return ImportIntoLegacyInstall(package, installation.folder, output.report,
                                 installation.editionLabel, output.outcomes);
}

// The SQLite files do not check the password, but it stays in the
// connection string. A path holding ";" is quoted, or it would end at the
// ";" and the database would be passed over as missing.
std::string LegacyConnectionString(const std::string& path) {
  const std::string source = path.find(';') == std::string::npos ? path : '"' + path + '"';
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + source +
         ";Persist Security Info=False;Jet OLEDB:Database Password=" + Gbk("松柏竹梅兰菊");
}

namespace {

// Year and month of a day number, read from its date text as the platform
// formats it.
int YearOf(double dayNumber) {
  return std::stoi(DateTimeText(dayNumber).substr(0, 4));
}
int MonthOf(double dayNumber) {
  return std::stoi(DateTimeText(dayNumber).substr(5, 2));
}

std::string UpdateSql(bool singlePrice, int32_t year, const std::string& set) {
  const std::string y = IntToStr(year);
  const std::string joinCondition =
      singlePrice ? "(g.zmbh=t.zmbh)" : "(g.zmbh=t.zmbh and t.year=" + y + ")";
  return "UPDATE (txxj AS j INNER JOIN tgljzm AS g ON j.id=g.id) INNER JOIN TIMPXXJTMP AS t ON " +
         joinCondition + " SET " + set + " WHERE j.year=" + y;
}

std::string InsertSql(bool singlePrice, int32_t year, const std::string& columns,
                      const std::string& values) {
  const std::string y = IntToStr(year);
  const std::string joinCondition =
      singlePrice ? "(g.zmbh=t.ZMBH)" : "(g.zmbh=t.ZMBH and t.year=" + y + ")";
  return "INSERT INTO TXXJ([id],[year] " + columns + ") select g.id," + y + " " + values +
         " from (tgljzm g inner join TIMPXXJTMP t on " + joinCondition +
         ") left join (select * from txxj where year=" + y + ") j on g.id=j.id where isnull(j.id)";
}

// The month columns of a price row, all twelve.
std::vector<std::string> AllMonths(std::string_view qualifier) {
  std::vector<std::string> months;
  for (int m = 1; m <= 12; ++m)
    months.push_back(std::string(qualifier) + TLegacyDatabaseImport::MonthColumn(m));
  return months;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ",") + part;
  return text;
}

// Whether the folder of the database takes new files: the copy kept for an
// undo and the database's journal are made there. A probe named as a
// pending save is made and removed, so one a killed run leaves goes at the
// next start.
std::string FolderRefusal(Machine& machine, const std::string& database) {
  const std::string probe = PendingSavePath(machine, database);
  std::string reason;
  if (machine.OpenFile(probe, FileAccess::Write, kShareNone, FileDisposition::CreateNew,
                       &reason) == nullptr) {
    TraceLine(machine, Gbk("无法建立文件“") + probe + Gbk("”：") + reason);
    return Gbk("数据库所在的文件夹“") + ExtractFilePath(database) +
           Gbk("”不能写入（无法在其中建立文件），导入前无法保留数据库的旧版本");
  }
  machine.DeleteFile(probe);
  return {};
}

}  // namespace

bool TLegacyDatabaseImport::ListQuotaDatabases(const std::string& installFolder,
                                               std::vector<std::string>& list) {
  const std::string settings = installFolder + "DekSetUp.ini";
  if (!machine_.FileExists(settings)) return true;
  const IniFile ini(machine_, settings);
  for (const std::string& section : ini.SectionNames()) {
    const std::string source = ini.ReadString(section, "Source", "");
    if (source.empty()) continue;
    list.push_back(LegacyConnectionString(ResolveRelativeFile(machine_, installFolder, source)));
  }
  return true;
}

bool TLegacyDatabaseImport::ImportIntoLegacyInstall(TLoadedPackage& package,
                                                    const std::string& installFolder,
                                                    ReportLines& report,
                                                    const std::string& editionLabel,
                                                    LibraryOutcomes& outcomes) {
  report.push_back(Gbk("导入2006版路径“") + installFolder + Gbk("”下的定额库:") + "\r\n");
  std::vector<std::string> databases;
  ListQuotaDatabases(installFolder, databases);
  TraceLine(machine_, Gbk("定额库数量") + IntToStr(static_cast<int64_t>(databases.size())));
  for (const std::string& connectionString : databases) {
    // A database that fails is told and the next one goes on; only the
    // silent abort of a package without prices ends the installation.
    std::string path = connectionString;
    try {
      ImportIntoQuotaDatabase(package, connectionString, report, editionLabel, path, outcomes);
    } catch (const EAbort&) {
      throw;
    } catch (const Exception& e) {
      TraceLine(machine_, Gbk("导入定额库出错：") + e.Message());
      outcomes.push_back(NotWritten(path, "import-error", Gbk("导入出错：") + e.Message()));
    }
  }
  return true;
}

void TLegacyDatabaseImport::ImportIntoQuotaDatabase(TLoadedPackage& package,
                                                    const std::string& connectionString,
                                                    ReportLines& report,
                                                    const std::string& editionLabel,
                                                    std::string& path, LibraryOutcomes& outcomes) {
  LegacyDatabase& db = *legacy_;
  TraceLine(machine_, Gbk("开始导入到定额库：") + connectionString);
  db.CloseAll();
  db.cnn.SetConnectionString("");
  if (connectionString.empty()) return;
  db.cnn.SetConnectionString(connectionString);
  path = db.cnn.DataSource();
  if (!machine_.FileExists(path)) return;
  try {
    db.cnn.Open();
  } catch (const Exception& e) {
    TraceLine(machine_, e.Message());  // the box has no room for the reason
    ShowMessageDialog(ui_, editionLabel + Gbk("联结定额库 ") + path + Gbk(" 失败，导入不成功！"),
                      Gbk("提示"), kMbOk);
    outcomes.push_back(NotWritten(path, "connect-failed", Gbk("无法连接：") + e.Message()));
    return;
  }
  TraceLine(machine_, Gbk("连接定额库成功：") + connectionString);
  status_.AppendStatus("(" + path + ")", false);

  db.qryXXJ = &package.Prices();
  SinglePriceLayout = db.qryXXJ->HasField("XXDJ");
  OpenQuery(db.qryTemp, "select DekID from TVersion");
  const int32_t dekId = db.qryTemp.FirstFieldAsInteger();
  // A bill-of-quantities library holds no prices.
  if (IsBillLibraryId(dekId)) {
    outcomes.push_back({path, LibraryOutcome::Result::Unchanged, Gbk("清单库"), {}, "bill-library"});
    return;
  }
  TraceLine(machine_, Gbk("开始ImpXxjStep2：") + IntToStr(dekId));
  if (const std::string refusal = FolderRefusal(machine_, path); !refusal.empty()) {
    outcomes.push_back(NotWritten(path, "folder-not-writable", refusal));
    return;
  }
  // The import goes through once in a transaction that is rolled back: it
  // tells what the import would change, or where it fails, without writing
  // the database. A dry run ends there; so does a database that would not
  // change or could not be imported whole, which is left as it was.
  const LibraryOutcome predicted = PredictImport(dekId, path);
  if (Settings.DryRun || predicted.result != LibraryOutcome::Result::Written) {
    outcomes.push_back(predicted);
    return;
  }
  if (keeper_ != nullptr) keeper_->KeepDatabase(path, db.cnn);
  const bool imported = ImpXxjStep2(dekId);
  if (keeper_ != nullptr) keeper_->DatabaseImported(path);
  if (imported) report.push_back("   " + ExtractFileName(path));
  // The import that was just committed made the changes counted in its
  // rolled-back pass on the same connection; counting again would leave the
  // counting table in the database. Only a full count is worth telling.
  const bool counted = stepResult_ == LibraryOutcome::Result::Written && Settings.CountEveryChange;
  outcomes.push_back(
      {path, stepResult_, stepReason_, counted ? predicted.changes : std::nullopt, stepCode_});
}

LibraryOutcome TLegacyDatabaseImport::PredictImport(int32_t dekId, const std::string& path) {
  LegacyDatabase& db = *legacy_;
  std::optional<PriceChanges> changes;
  RunImportStatements(dekId, &changes);
  if (db.cnn.InTransaction()) db.cnn.Rollback();
  if (stepResult_ != LibraryOutcome::Result::Written)
    return {path, stepResult_, stepReason_, {}, stepCode_};
  if (!changes || (changes->monthPrices == 0 && changes->newRows == 0))
    return {path, LibraryOutcome::Result::Unchanged, Gbk("价格已是信息价的价格"),
            changes.value_or(PriceChanges{}), "prices-already-in"};
  return {path, LibraryOutcome::Result::Written, {}, changes, {}};
}

int TLegacyDatabaseImport::ExecSQL(const std::string& sql) {
  TraceLine(machine_, Gbk("begin ExecSQL：") + sql);
  if (sql.empty()) return 0;
  const int64_t changed = legacy_->cnn.Execute(sql);
  TraceLine(machine_, Gbk("end ExecSQL：") + sql);
  return static_cast<int>(changed);
}

void TLegacyDatabaseImport::OpenQuery(SqlQuery& query, const std::string& sql) {
  query.Close();
  query.Open(legacy_->cnn, sql);
}

bool TLegacyDatabaseImport::ImpXxjStep2(int32_t dekId) {
  LegacyDatabase& db = *legacy_;
  const bool result = RunImportStatements(dekId, nullptr);
  if (!db.cnn.InTransaction()) return false;
  if (stepResult_ == LibraryOutcome::Result::NotWritten) {
    // A database is imported whole or not at all: the years done before a
    // failed one are not kept either.
    db.cnn.Rollback();
    return false;
  }
  try {
    db.cnn.Commit();
  } catch (...) {
    db.cnn.Close();  // rolls the import back
    throw;
  }
  return result;
}

bool TLegacyDatabaseImport::RunImportStatements(int32_t dekId,
                                                std::optional<PriceChanges>* changes) {
  LegacyDatabase& db = *legacy_;
  if (db.qryXXJ == nullptr || db.qryXXJ->RecordCount() == 0)
    Abort(Gbk("信息价文件中没有可导入的价格"));
  stepResult_ = LibraryOutcome::Result::Unchanged;
  stepReason_ = Gbk("没有适用于该库的信息价");
  stepCode_ = "no-prices-for-library";
  // The whole import of this database is one transaction, from the
  // temporary table to the last year: a crash or a kill in between leaves
  // the library as it was, never with some years imported.
  db.cnn.BeginTransaction();
  bool result = false;
  try {
    TraceLine(machine_, Gbk("开始CreateTableImpXxjTmp2：") + IntToStr(dekId));
    const bool filled = CreateTableImpXxjTmp2(dekId);
    TraceLine(machine_, Gbk("结束CreateTableImpXxjTmp2：") + IntToStr(dekId));
    result = filled;
    if (filled) {
      stepResult_ = LibraryOutcome::Result::Written;
      stepReason_.clear();
      stepCode_.clear();
      SetYearsOfPeriod();
      if (changes != nullptr) KeepPriceRowsOfPeriod();
      int64_t newRows = 0;
      for (int32_t year = StartYear; year <= EndYear; ++year) newRows += ImportYear(dekId, year);
      if (changes != nullptr) *changes = CountPriceChanges(newRows);
    }
  } catch (const std::exception& e) {
    // A failed year ends the year loop, and the database is not written.
    TraceLine(machine_, Gbk("导入定额库出错：") + e.what());
    stepResult_ = LibraryOutcome::Result::NotWritten;
    stepReason_ = Gbk("导入出错：") + e.what();
    stepCode_ = "import-error";
  }
  db.qryWrite.Close();
  PostProgressPosition(ui_, 1, 1);
  if (!db.cnn.InTransaction()) {
    // SQLite undid the transaction itself (a full disk, an I/O error):
    // nothing of this package reached the library.
    TraceLine(machine_, Gbk("定额库“") + db.cnn.DataSource() + Gbk("”的导入已被撤销"));
    stepResult_ = LibraryOutcome::Result::NotWritten;
    stepReason_ = Gbk("导入已被撤销（磁盘已满或读写出错）");
    stepCode_ = "rolled-back";
    return false;
  }
  return result;
}

// The price rows of the period's years as they were, in a table of the
// transaction: what the yearly statements then change is counted against
// it in the database itself, however many rows the library holds.
void TLegacyDatabaseImport::KeepPriceRowsOfPeriod() {
  try {
    ExecSQL("drop table TIMPXXJOLD");
  } catch (const Exception&) {
    // There was none.
  }
  ExecSQL("SELECT j.id,j.year," + Joined(AllMonths("j.")) + " INTO TIMPXXJOLD FROM txxj AS j WHERE j.year>=" +
          IntToStr(StartYear) + " and j.year<=" + IntToStr(EndYear));
}

// Month prices that took another value in the rows kept, and every month
// price that is set in a row that is new. Each count is the row count of an
// UPDATE that changes nothing, so both dialects count alike.
PriceChanges TLegacyDatabaseImport::CountPriceChanges(int64_t newRows) {
  PriceChanges changes;
  changes.newRows = newRows;
  int lo = 12;
  int hi = 1;
  for (int32_t year = StartYear; year <= EndYear; ++year) {
    const auto [first, last] = MonthRangeOfYear(year);
    lo = std::min(lo, first);
    hi = std::max(hi, last);
  }
  // A run only asks whether anything changes; a dry run, or a run with a
  // receipt, tells how much.
  const bool every = Settings.DryRun || Settings.CountEveryChange;
  if (newRows > 0 && !every) return changes;
  for (int m = lo; m <= hi; ++m) {
    if (changes.monthPrices > 0 && !every) return changes;
    const std::string o = "o." + MonthColumn(m);
    const std::string j = "j." + MonthColumn(m);
    changes.monthPrices += ExecSQL(
        "UPDATE TIMPXXJOLD AS o INNER JOIN txxj AS j ON (o.id=j.id and o.year=j.year) SET " + o +
        "=" + o + " WHERE (" + o + "<>" + j + " or (isnull(" + o + ") and not isnull(" + j +
        ")) or (isnull(" + j + ") and not isnull(" + o + ")))");
  }
  if (newRows > 0) {
    try {
      ExecSQL("drop table TIMPXXJNEW");
    } catch (const Exception&) {
      // There was none.
    }
    ExecSQL("SELECT j.id,j.year," + Joined(AllMonths("j.")) +
            " INTO TIMPXXJNEW FROM txxj AS j LEFT JOIN TIMPXXJOLD AS o ON (j.id=o.id and "
            "j.year=o.year) WHERE isnull(o.id) and j.year>=" +
            IntToStr(StartYear) + " and j.year<=" + IntToStr(EndYear));
    for (const std::string& n : AllMonths("n."))
      changes.monthPrices += ExecSQL("UPDATE TIMPXXJNEW AS n SET " + n + "=" + n + " WHERE " + n + "<>0");
  }
  return changes;
}

int64_t TLegacyDatabaseImport::ImportYear(int32_t dekId, int32_t year) {
  const std::string id = IntToStr(dekId);
  TraceLine(machine_, IntToStr(year) + Gbk("年"));
  const auto [first, last] = MonthRangeOfYear(year);
  const std::string text = Gbk("正在导入 ") + IntToStr(year) + Gbk(" 年的信息价...");
  int64_t inserted = 0;
  if (Settings.WritePrices) {
    TraceLine(machine_, Gbk("开始If_Xxj：") + id);
    PostProgress(ui_, text, 1, 10);
    TraceLine(machine_, Gbk("开始updOldXxj_Sql：") + id);
    ExecSQL(UpdateSql(SinglePriceLayout, year, BuildSetList(first, last)));
    TraceLine(machine_, Gbk("结束updOldXxj_Sql：") + id);
    PostProgress(ui_, text, 2, 10);
    TraceLine(machine_, Gbk("开始InsOldXxj_Sql：") + id);
    const InsertListKind values =
        SinglePriceLayout ? InsertListKind::SingleValues : InsertListKind::MonthlyValues;
    inserted = ExecSQL(InsertSql(SinglePriceLayout, year,
                                 BuildInsertList(first, last, InsertListKind::Columns),
                                 BuildInsertList(first, last, values)));
    TraceLine(machine_, Gbk("结束InsOldXxj_Sql：") + id);
    TraceLine(machine_, Gbk("结束If_Xxj：") + id);
  }
  PostProgress(ui_, text, 7, 10);
  PostProgressPosition(ui_, 10, 10);
  return inserted;
}

bool TLegacyDatabaseImport::CreateTableImpXxjTmp2(int32_t dekId) {
  LegacyDatabase& db = *legacy_;
  try {
    ExecSQL("drop table TIMPXXJTMP");
  } catch (const Exception&) {
    // There was none yet.
  }
  ExecSQL(BuildTempTableSql());
  // The connection stays open: SQLite sees the new table at once, and
  // reopening would end the import's transaction.
  db.qryWrite.Open(db.cnn, "Select * from TIMPXXJTMP");
  // A single-price package belongs to one quota library only.
  if (SinglePriceLayout && Settings.PackageLibraryId != dekId) return false;

  const Dataset& xxj = *db.qryXXJ;
  SqlCursor& write = db.qryWrite;
  const int total = xxj.RecordCount();
  const std::vector<uint32_t> order = xxj.SortedRows("ZMBH");
  const DatasetField& code = xxj.FieldByName("zmbh");
  // Which package column fills which column of the temporary table.
  std::vector<std::pair<int, const DatasetField*>> fill;
  const DatasetField* rowDekId = nullptr;
  const DatasetField* rowYear = nullptr;
  if (SinglePriceLayout) {
    fill.emplace_back(write.FieldIndex("ZMBH"), &xxj.FieldByName("GLJBH"));
    if (Settings.WithDescriptions) {
      fill.emplace_back(write.FieldIndex("ZMMC"), &xxj.FieldByName("GLJMC"));
      fill.emplace_back(write.FieldIndex("DW"), &xxj.FieldByName("DW"));
      fill.emplace_back(write.FieldIndex("GG"), &xxj.FieldByName("GG"));
      fill.emplace_back(write.FieldIndex("LX"), &xxj.FieldByName("GLLX"));
      fill.emplace_back(write.FieldIndex("DEDJ"), &xxj.FieldByName("DEDJ"));
    }
    fill.emplace_back(write.FieldIndex("XXDJ"), &xxj.FieldByName("XXDJ"));
  } else {
    const std::vector<std::string>& names = write.FieldNames();
    for (size_t i = 0; i < names.size(); ++i)
      fill.emplace_back(static_cast<int>(i), &xxj.FieldByName(names[i]));
    rowDekId = &xxj.FieldByName("DekID");
    rowYear = &xxj.FieldByName("YEAR");
  }

  // Each code enters once, from its first row in code order, codes compared
  // without case. Monthly rows carry a year, and each year of a code is a
  // price row of its own: a package over the turn of a year enters both.
  std::unordered_set<std::string> seen;
  bool result = false;
  int n = 0;
  for (const uint32_t row : order) {
    ++n;
    if (n % 10 == 0) PostProgress(ui_, Gbk("正在导入工料机信息价数据，请稍候...."), n, total);
    if (rowDekId != nullptr && rowDekId->AsIntegerAt(row) != dekId) continue;
    std::string key = UpperAscii(code.AsStringAt(row));
    if (rowYear != nullptr) key += '\0' + rowYear->AsStringAt(row);
    if (!seen.insert(std::move(key)).second) continue;
    write.Append();
    for (const auto& [index, field] : fill) write.SetFieldText(index, field->AsStringAt(row));
    write.Post();
    result = true;
  }
  PostProgressPosition(ui_, 1, 1);
  return result;
}

void TLegacyDatabaseImport::SetYearsOfPeriod() {
  StartYear = YearOf(Settings.StartDate);
  EndYear = YearOf(Settings.EndDate);
}

std::string TLegacyDatabaseImport::BuildTempTableSql() {
  if (SinglePriceLayout) {
    const std::string d = Settings.WithDescriptions ? ",ZMMC,DW,GG,LX,0.0001 as DEDJ" : "";
    return "SELECT ZMBH,0.0001 AS XXDJ " + d + " into TIMPXXJTMP from tgljzm where 1=0";
  }
  SetYearsOfPeriod();
  int lo = 12;
  int hi = 1;
  for (int32_t year = StartYear; year <= EndYear; ++year) {
    const auto [first, last] = MonthRangeOfYear(year);
    lo = std::min(lo, first);
    hi = std::max(hi, last);
  }
  std::string months;
  for (int m = lo; m <= hi; ++m) {
    if (m != lo) months += ',';
    months += MonthColumn(m);
  }
  const std::string d = Settings.WithDescriptions ? "a.ZMMC,a.GG,a.DW,a.LX,0.0001 as DEDJ," : "";
  return "SELECT a.ZMBH," + d + " b.YEAR," + months +
         " into TIMPXXJTMP from tgljzm a,txxj b where a.id=b.id and 1=0";
}

std::pair<int, int> TLegacyDatabaseImport::MonthRangeOfYear(int32_t year) const {
  const int startYear = YearOf(Settings.StartDate);
  const int endYear = YearOf(Settings.EndDate);
  int first = MonthOf(Settings.StartDate);
  int last = MonthOf(Settings.EndDate);
  if (endYear > startYear) {
    if (year > startYear) first = 1;
    if (year < endYear) last = 12;
  }
  return {first, last};
}

std::string TLegacyDatabaseImport::MonthColumn(int month) {
  static constexpr std::string_view kColumns =
      "[JAN][FEB][MAR][APR][MAY][JUN][JUL][AUG][SEP][OCT][NOV][DEC]";
  return std::string(kColumns.substr(5 * (month - 1), 5));
}

std::string TLegacyDatabaseImport::BuildSetList(int first, int last) const {
  const bool cover = Settings.SupplementMode == 0;
  const char* form =
      cover
          ? (SinglePriceLayout ? "j.%s=iif(t.xxdj is null or t.xxdj=0,j.%s,t.xxdj)"
                               : "j.%s=iif(t.%s is null or t.%s=0,j.%s,t.%s)")
          : (SinglePriceLayout ? "j.%s=iif(j.%s=0,iif(t.xxdj is null or t.xxdj=0,j.%s,t.xxdj),j.%s)"
                               : "j.%s=iif(j.%s=0,iif(t.%s is null or t.%s=0,j.%s,t.%s),j.%s)");
  std::string set;
  for (int m = first; m <= last; ++m) {
    if (m != first) set += ',';
    set += ReplaceAll(form, "%s", MonthColumn(m));
  }
  return set;
}

std::string TLegacyDatabaseImport::BuildInsertList(int first, int last, InsertListKind kind) {
  std::string list;
  for (int m = first; m <= last; ++m) {
    const std::string month = MonthColumn(m);
    switch (kind) {
      case InsertListKind::Columns:
        list += ',';
        list += month;
        break;
      case InsertListKind::MonthlyValues:
        list += ',';
        list += ReplaceAll("iif(t.%s is null,0,t.%s)", "%s", month);
        break;
      case InsertListKind::SingleValues:
        list += ",iif(t.XXDJ is null,0,t.XXDJ)";
        break;
    }
  }
  return list;
}

}  // namespace xxj
