#pragma once
// The 2006 edition's route: the prices of one package written into every
// legacy quota database of an installation, set-wise through SQL.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "import/ImportRoute.h"
#include "import/StatusLine.h"

namespace xxj {

class LibraryKeeper;
class Machine;
class SqlEngine;
class SqlQuery;
class UserInterface;

// The connection string of the legacy quota database at path, with the
// password every quota database of the 2006 edition carries.
std::string LegacyConnectionString(const std::string& path);

class TLegacyDatabaseImport : public ImportRoute {
 public:
  // ui shows the notice of a database that does not connect and takes the
  // progress; status receives the database being imported into; engine
  // reaches the databases.
  TLegacyDatabaseImport(Machine& machine, UserInterface* ui, StatusLine& status,
                        const SqlEngine& engine);
  TLegacyDatabaseImport(Machine& machine, UserInterface* ui, StatusLine& status);
  ~TLegacyDatabaseImport() override;
  TLegacyDatabaseImport(const TLegacyDatabaseImport&) = delete;
  TLegacyDatabaseImport& operator=(const TLegacyDatabaseImport&) = delete;

  // ImportIntoLegacyInstall with the package's settings and the
  // installation's edition label.
  bool Import(TLoadedPackage& package, const TImportSettings& settings,
              const TInstallation& installation, RouteOutput& output) override;

  // Keeps each database's old version before it is written; nullptr for
  // none. Not owned.
  void SetKeeper(LibraryKeeper* keeper) { keeper_ = keeper; }

  // The settings of the package being imported.
  TImportSettings Settings;
  // Set here, per database.
  int32_t StartYear = 0;
  int32_t EndYear = 0;
  bool SinglePriceLayout = false;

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
  // Writes the loaded price entry into the connected database, whole or not
  // at all; true when the temporary table received a row and the import was
  // committed.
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
  // The rows the year's INSERT added.
  int64_t ImportYear(int32_t dekId, int32_t year);
  // What the import would do to the connected database at path, found by
  // importing in a transaction that is rolled back.
  LibraryOutcome PredictImport(int32_t dekId, const std::string& path);
  // The import's statements in a transaction that is left open (unless the
  // database rolled it back itself); stepResult_ and stepReason_ tell how
  // they went. With changes, also counts what they changed.
  bool RunImportStatements(int32_t dekId, std::optional<PriceChanges>* changes);
  void KeepPriceRowsOfPeriod();
  PriceChanges CountPriceChanges(int64_t newRows);

  Machine& machine_;
  UserInterface* ui_;
  StatusLine& status_;
  LibraryKeeper* keeper_ = nullptr;
  // The connection, command and queries.
  struct LegacyDatabase;
  std::unique_ptr<LegacyDatabase> legacy_;
  // What ImpXxjStep2 made of the database it last imported into.
  LibraryOutcome::Result stepResult_ = LibraryOutcome::Result::Unchanged;
  std::string stepReason_;
  std::string stepCode_;  // the reason's stable code
};

}  // namespace xxj
