// The dry run of a legacy database meets every failure the real run meets,
// with the same reason, and neither leaves the database other than it was.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "import/ImportTestSupport.h"
#include "import/LegacyDatabaseImport.h"
#include "import/LegacyTestSupport.h"
#include "import/LibraryKeeper.h"
#include "package/LoadedPackage.h"
#include "support/base/DayNumber.h"
#include "support/base/TextEncoding.h"
#include "testutil/RecordingUserInterface.h"
#include "testutil/SqlEngines.h"
#include "testutil/SqliteFile.h"
#include "testutil/TempFolder.h"
#include "testutil/TestPrefix.h"
#include "testutil/posix/WithoutPermissionOverride.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;

using testing::WithoutPermissionOverride;

// Truncates and rewrites the whole file; the cases use it to plant damage, and the loop uses it to
// put the pristine bytes back after each case.
void Overwrite(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Counts KeepDatabase calls and ignores the other hooks, so the test can tell whether either run
// kept a copy of a database it did not write.
struct CountingKeeper : LibraryKeeper {
  void BeforeReplace(const std::string&, const std::string&) override {}
  void KeepDatabase(const std::string&, SqlConnection&) override { ++kept; }
  void DatabaseImported(const std::string&) override {}
  int kept = 0;
};

// Runs once per legacy SQL engine; each instance gets its own prefix holding one legacy database,
// a.mdb, in the library folder that DekSetUp.ini names.
class LegacyFailurePrediction : public ::testing::TestWithParam<testing::NamedSqlEngine> {
 protected:
  LegacyFailurePrediction() {
    fs::create_directories(prefix.DriveC() / "pkg");
    fs::create_directories(folder);
    prefix.WriteFile("Zenvo2006/DekSetUp.ini", Gbk("[库]\nSource=定额库\\a.mdb\n"));
    // Enough rows for the price table to span many pages.
    testing::CreateLegacyDatabase(database, 102013);
    // Adds 2000 materials coded M00001 to M02000, each with one 2019 price row whose JAN is 1.
    testing::RunSql(database,
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                    " INSERT INTO TGLJZM (id, zmbh) SELECT i, printf('M%05d', i) FROM n;"
                    "INSERT INTO TXXJ (id, year, JAN) SELECT id, 2019, 1 FROM TGLJZM;");
    // The package prices only M00001, in January 2019, at 5, for library 102013, so a run that
    // succeeds would change that one month.
    testing::WritePricePackage(
        prefix.GetMachine(), "C:\\pkg\\prices.xxj",
        "Year,ZMBH,DekID,ZMMC,GG,DW,LX,DEDJ,Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec\n"
        "2019,M00001,102013,,,,,,5,,,,,,,,,,,\n",
        102013, DayNumber(2019, 1, 1), DayNumber(2019, 1, 1));
  }

  // What the run (or the dry run) made of the database.
  LibraryOutcome Run(bool dryRun, int& kept) {
    // Each call builds its own import, keeper and package, so the dry run and the real run share
    // no state; the dates and the library id match the package.
    testing::RecordingUserInterface ui;
    testing::RecordingStatus status;
    TLegacyDatabaseImport dm(prefix.GetMachine(), &ui, status, *GetParam().engine);
    dm.Settings.StartDate = DayNumber(2019, 1, 1);
    dm.Settings.EndDate = DayNumber(2019, 1, 1);
    dm.Settings.PackageLibraryId = 102013;
    dm.Settings.DryRun = dryRun;
    CountingKeeper keeper;
    dm.SetKeeper(&keeper);
    TLoadedPackage package(prefix.GetMachine(), "C:\\pkg\\prices.xxj");
    ReportLines report;
    LibraryOutcomes outcomes;
    // The INI names one library, so exactly one outcome is expected; any other count is recorded
    // as a failure and a default outcome comes back.
    dm.ImportIntoLegacyInstall(package, "C:\\Zenvo2006\\", report, "Zenvo2006", outcomes);
    kept = keeper.kept;
    if (outcomes.size() != 1) {
      ADD_FAILURE() << outcomes.size() << " outcomes";
      return {};
    }
    return outcomes[0];
  }

  testing::TestPrefix prefix;
  fs::path folder = prefix.DriveC() / "Zenvo2006" / testing::Utf8Path("定额库");
  fs::path database = folder / "a.mdb";
};

TEST_P(LegacyFailurePrediction, TheDryRunMeetsEachFailureOfTheRunWithTheSameReason) {
  const fs::perms write =
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  // Shared by the in-use case's make and undo: make opens it, and undo rolls back and closes it
  // after both runs.
  sqlite3* other = nullptr;
  const struct {
    const char* what;
    std::function<void()> make;
    std::function<void()> undo;
    const char* reasonHolds;
  } cases[] = {
      {"read-only file", [&] { fs::permissions(database, write, fs::perm_options::remove); },
       [&] { fs::permissions(database, write, fs::perm_options::add); }, "只读"},
      {"read-only folder", [&] { fs::permissions(folder, write, fs::perm_options::remove); },
       [&] { fs::permissions(folder, write, fs::perm_options::add); }, "不能写入"},
      {"in use",
       [&] {
         ASSERT_EQ(sqlite3_open(testing::Utf8Name(database).c_str(), &other), SQLITE_OK);
         // The exclusive transaction on a second connection keeps the database locked for both
         // runs.
         ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
       },
       [&] {
         sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
         sqlite3_close(other);
       },
       "a.mdb"},
      {"damaged price table",
       [&] {
         // The last pages hold price rows: garbage there is met only by the
         // import's statements, not by opening the database.
         std::string bytes = testing::TempFolder::ReadFile(database);
         // Overwrites from 8192 bytes before the end up to 100 bytes before it: for a file of
         // 409600 bytes, positions 401408 through 409499; the start of the file stays intact.
         for (size_t i = bytes.size() - 8192; i < bytes.size() - 100; ++i) bytes[i] = '\x5a';
         Overwrite(database, bytes);
       },
       [] {}, "a.mdb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // pristine restores the case's starting file afterwards; before, taken after make, is what
    // both runs must leave untouched.
    const std::string pristine = testing::TempFolder::ReadFile(database);
    c.make();
    const std::string before = testing::TempFolder::ReadFile(database);
    int keptDry = 0;
    int keptReal = 0;
    LibraryOutcome dry;
    LibraryOutcome real;
    {
      // Both runs happen while asUser is alive, and it ends before undo puts the permissions back.
      WithoutPermissionOverride asUser;
      // The dry run goes first, so both runs meet the same damaged file.
      dry = Run(true, keptDry);
      real = Run(false, keptReal);
    }
    c.undo();
    EXPECT_EQ(dry.result, LibraryOutcome::Result::NotWritten);
    EXPECT_EQ(real.result, LibraryOutcome::Result::NotWritten);
    EXPECT_EQ(dry.reason, real.reason);
    // The expected fragment is compared in GBK, as the reason holds it, and shown in UTF-8 on
    // failure.
    EXPECT_NE(real.reason.find(Gbk(c.reasonHolds)), std::string::npos) << Utf8FromGbk(real.reason);
    EXPECT_EQ(keptDry + keptReal, 0) << "nothing is kept of a database that is not written";
    EXPECT_TRUE(testing::TempFolder::ReadFile(database) == before);
    Overwrite(database, pristine);
  }
}

// One instance per engine from LegacySqlEngines, named by SqlEngineName.
INSTANTIATE_TEST_SUITE_P(Engines, LegacyFailurePrediction,
                         ::testing::ValuesIn(testing::LegacySqlEngines()), testing::SqlEngineName);

}  // namespace
}  // namespace xxj
