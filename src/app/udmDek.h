#pragma once
// TdmDek, the application-wide data module: the import settings of the
// current package, the installations found on the machine, the driver that
// imports one package into all of them, and the legacy engine's database
// work for the 2006 edition.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "import/LibraryOutcome.h"

namespace xxj {

class TLoadedPackage;
class SqlQuery;

// The run's report: ordered lines, saved as "temp.txt"; a line may itself
// hold CR LF.
using ReportLines = std::vector<std::string>;

class TdmDek {
 public:
  TdmDek();
  ~TdmDek();
  TdmDek(const TdmDek&) = delete;
  TdmDek& operator=(const TdmDek&) = delete;

  // --- Import settings of the current package (set by ImportPackage) ---
  double StartDate = 0;  // day numbers
  double EndDate = 0;
  int32_t StartYear = 0;  // set by the legacy engine
  int32_t EndYear = 0;
  bool WritePrices = true;
  bool WithDescriptions = true;
  int32_t SupplementMode = 0;  // 0: replace prices; otherwise fill zero prices only
  std::string PackageName;
  int32_t PackageLibraryId = 0;
  bool SinglePriceLayout = false;  // set by the legacy engine, per database

  // --- Installations (DiscoverInstallations) and the unpacked packages ---
  std::vector<std::string> LegacyInstallFolders;
  std::vector<std::string> InstallFolders;
  std::string TempFolder;

  // Refills both installation lists from the product keys that TempFolder's
  // "2006ExeRegPath.ini" names in section "ExeRegPath" (keys whose name
  // begins with "ExeRegPath", any case) and the fixed key
  // "\SOFTWARE\Velmora\ZKPM2013_SZJSYH\", each probed for all six values.
  void DiscoverInstallations();
  // Looks in the machine's 32-bit registry view for the installation that
  // value valueIndex (0 to 5: "CurVer", "CurNetVer", "CurProVer",
  // "CurNetProVer", "CurCloVer", "CurNetCloVer") of productKey records, and
  // appends its existing program folder to LegacyInstallFolders (a key
  // containing "ZKPM2006") or InstallFolders. Finds nothing silently.
  void ProbeProductKey(int valueIndex, const std::string& productKey);

  // --- The legacy engine (2006 edition), SQL over its quota databases ---
  // Adds the connection string of every quota database the installation's
  // "DekSetUp.ini" lists; always true.
  bool ListQuotaDatabases(const std::string& installFolder, std::vector<std::string>& list);
  // Imports the package into every quota database of the installation and
  // adds the outcome of each to outcomes; true whenever it runs to its end.
  bool ImportIntoLegacyInstall(TLoadedPackage& package, const std::string& installFolder,
                               ReportLines& report, const std::string& editionLabel,
                               LibraryOutcomes& outcomes);
  // Runs one statement on the quota database; the rows it changed.
  int ExecSQL(const std::string& sql);
  void OpenQuery(SqlQuery& query, const std::string& sql);
  // Writes the loaded price entry into the connected database; true when
  // the temporary table received a row.
  bool ImpXxjStep2(int32_t dekId);
  // Creates and fills TIMPXXJTMP; true when a row was added.
  bool CreateTableImpXxjTmp2(int32_t dekId);
  std::string BuildTempTableSql();
  // The months of year that the price period covers.
  std::pair<int, int> MonthRangeOfYear(int32_t year) const;
  // "[JAN]" ... "[DEC]".
  static std::string MonthColumn(int month);
  std::string BuildSetList(int first, int last) const;
  enum class InsertListKind { Columns, MonthlyValues, SingleValues };
  static std::string BuildInsertList(int first, int last, InsertListKind kind);

 private:
  void SetYearsOfPeriod();
  // path receives the database file as soon as it is known.
  void ImportIntoQuotaDatabase(TLoadedPackage& package, const std::string& connectionString,
                               ReportLines& report, const std::string& editionLabel,
                               std::string& path, LibraryOutcomes& outcomes);
  void ImportYear(int32_t dekId, int32_t year);

  // The legacy engine's connection, command and queries.
  struct LegacyDatabase;
  std::unique_ptr<LegacyDatabase> legacy_;
  // What ImpXxjStep2 made of the database it last imported into.
  LibraryOutcome::Result stepResult_ = LibraryOutcome::Result::Unchanged;
  std::string stepReason_;
};

// Imports one unpacked package into every installation found (or into
// legacyFolder alone for the 2006 edition, without discovery), writing the
// report's lines into report; without a report it keeps its own and shows the
// outcome in a box. The package's period is narrowed to the bounds (day
// numbers). Deletes the package file whatever happens. True when at least one
// engine call succeeded. Creates the data module when none exists. Every
// library and database meant to take the prices gets its outcome in
// outcomes, when given; each one not written also gets a report line.
bool ImportPackage(const std::string& packagePath, ReportLines* report, bool writePrices,
                   bool withDescriptions, int32_t supplementMode, double lowerBound,
                   double upperBound, const std::string& legacyFolder,
                   LibraryOutcomes* outcomes = nullptr);

// The report as one text for a box: empty without lines, otherwise a CR
// followed by every line, each ended by a CR.
std::string JoinReport(const ReportLines* report);

// True when the installation's "velmora.ini" sets [AppConfig] UseNewVerXXJ
// to 1: its libraries take prices through the plug-in only.
bool UsesNewPriceFormat(const std::string& installFolder);

// The application's data module, or nullptr before it is created.
TdmDek* DataModule();

// The data module; when none exists yet, one owned by the application is
// created and becomes the data module.
TdmDek& DataModuleOrNew();

// Makes module the data module for the life of the object.
class ScopedDataModule {
 public:
  explicit ScopedDataModule(TdmDek& module);
  ~ScopedDataModule();
  ScopedDataModule(const ScopedDataModule&) = delete;
  ScopedDataModule& operator=(const ScopedDataModule&) = delete;

 private:
  TdmDek* previous_;
};

}  // namespace xxj
