// A quota database must never be left half imported: an import killed at
// any moment leaves it either as it was or fully imported.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "import/ImportTestSupport.h"
#include "import/LegacyDatabaseImport.h"
#include "import/LegacyTestSupport.h"
#include "package/LoadedPackage.h"
#include "support/base/DayNumber.h"
#include "support/base/TextEncoding.h"
#include "testutil/RecordingUserInterface.h"
#include "testutil/SqlEngines.h"
#include "testutil/SqliteFile.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::QuerySql;
using testing::RunSql;

// Material count; the even ids, 500 of them here, get a 2018 price row in the pristine database.
constexpr int kMaterials = 1000;
const char* const kInstall = "C:\\Zenvo2006\\";
const char* const kPackage = "C:\\pkg\\prices.xxj";

// Runs once per legacy engine; the pristine database is built once per instance and copied onto
// the target before every import.
class KilledImport : public ::testing::TestWithParam<testing::NamedSqlEngine> {
 protected:
  KilledImport() {
    fs::create_directories(prefix.DriveC() / "pkg");
    prefix.WriteFile("Zenvo2006/DekSetUp.ini", Gbk("[库]\nSource=定额库\\a.mdb\n"));
    // Half the materials have a 2018 row; a temporary table of an earlier
    // import is still there.
    testing::CreateLegacyDatabase(pristine, 102013);
    // Materials 1 to 1000 are coded M00001 to M01000; even ids get a 2018 row with NOV and DEC at
    // 1, and TIMPXXJTMP holds the single row 'old'.
    RunSql(pristine,
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(kMaterials) +
               ") INSERT INTO TGLJZM (id, zmbh) SELECT i, printf('M%05d', i) FROM n;"
               "INSERT INTO TXXJ (id, year, NOV, DEC) SELECT id, 2018, 1, 1 FROM TGLJZM "
               "WHERE id % 2 = 0;"
               "CREATE TABLE TIMPXXJTMP (ZMBH TEXT); INSERT INTO TIMPXXJTMP VALUES ('old');");
    std::string csv =
        "Year,ZMBH,DekID,ZMMC,GG,DW,LX,DEDJ,Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec\n";
    // Each material gets two package rows: a 2018 row with Nov equal to its number and Dec 7, and
    // a 2019 row with Jan 3, Feb 4 and Mar 5; the package's range covers all of these months.
    for (int i = 1; i <= kMaterials; ++i) {
      char code[16];
      std::snprintf(code, sizeof code, "m%05d", i);
      csv += "2018," + std::string(code) + ",102013,steel,,t,2,100,,,,,,,,,,," + std::to_string(i) +
             ",7\n";
      csv += "2019," + std::string(code) + ",102013,steel,,t,2,100,3,4,5,,,,,,,,,\n";
    }
    testing::WritePricePackage(prefix.GetMachine(), kPackage, csv, 102013, DayNumber(2018, 11, 1),
                               DayNumber(2019, 3, 31));
  }

  fs::path Target() const { return prefix.DriveC() / "Zenvo2006" / "定额库" / "a.mdb"; }

  // The journal has to go: a journal left by a killed import would be rolled back into the fresh
  // copy the next time it is opened.
  void Restore() {
    fs::create_directories(Target().parent_path());
    fs::copy_file(pristine, Target(), fs::copy_options::overwrite_existing);
    fs::remove(fs::path(Target()).concat("-journal"));
  }

  // There is no user interface and no outcome check here: a failing import shows up only as an
  // exception, which the child turns into exit status 3.
  void Import() {
    testing::RecordingStatus status;
    TLegacyDatabaseImport dm(prefix.GetMachine(), nullptr, status, *GetParam().engine);
    dm.Settings.StartDate = DayNumber(2018, 11, 1);
    dm.Settings.EndDate = DayNumber(2019, 3, 31);
    dm.Settings.PackageLibraryId = 102013;
    TLoadedPackage package(prefix.GetMachine(), kPackage);
    ReportLines report;
    LibraryOutcomes outcomes;
    dm.ImportIntoLegacyInstall(package, kInstall, report, "Zenvo2006", outcomes);
  }

  // What a reader finds in the database; opening it rolls back what a
  // killed import left in its journal.
  std::string State() const {
    // All five results come back in one string, so two states compare equal only when the rows,
    // schema, temporary table and integrity report all match.
    return QuerySql(Target(),
                    "SELECT * FROM TXXJ ORDER BY id, year; SELECT name, sql FROM sqlite_master "
                    "ORDER BY name; SELECT * FROM TIMPXXJTMP ORDER BY 1 LIMIT 3; "
                    "SELECT count(*) FROM TIMPXXJTMP; PRAGMA integrity_check");
  }

  testing::TestPrefix prefix;
  testing::RecordingUserInterface ui;
  fs::path pristine = prefix.Path() / "pristine.mdb";
};

TEST_P(KilledImport, LeavesTheDatabaseAsItWasOrFullyImported) {
  Restore();
  const std::string before = State();
  // One uninterrupted import, timed, sets the range of the kill delays.
  const auto started = std::chrono::steady_clock::now();
  Import();
  const auto duration = std::chrono::steady_clock::now() - started;
  const std::string after = State();
  // The import must change something; otherwise 'as it was or fully imported' would hold for any
  // kill.
  ASSERT_NE(before, after);
  ASSERT_NE(after.find("2019|3.0|4.0|5.0|0.0"), std::string::npos);  // both years imported

  std::mt19937 random(std::random_device{}());
  // Delays run from 0 to 5/4 of the measured time: for an 800 ms import that is 0 to 1000000
  // microseconds, so some kills land after the import ends.
  std::uniform_int_distribution<int64_t> delay(
      0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count() * 5 / 4);
  int killed = 0;
  for (int round = 0; round < 20; ++round) {
    Restore();
    // The pipe lets the parent start its delay only once the child is running.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      const char go = 1;
      // Exit status 2 marks a child that could not signal it was ready.
      if (write(ready[1], &go, 1) != 1) _exit(2);
      // No destructors on the way out: the prefix belongs to the parent. A
      // failed import must not pass for one killed in time.
      try {
        Import();
      } catch (...) {
        _exit(3);
      }
      _exit(0);
    }
    close(ready[1]);
    char go = 0;
    ASSERT_EQ(read(ready[0], &go, 1), 1);
    close(ready[0]);
    const int64_t wait = delay(random);
    std::this_thread::sleep_for(std::chrono::microseconds(wait));
    // SIGKILL cannot be caught, so the child stops wherever it is in the import.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    const std::string state = State();
    // A killed child must leave one of the two states; a child that finished first must have
    // exited 0 and left the imported state.
    if (WIFSIGNALED(status)) {
      ++killed;
      EXPECT_TRUE(state == before || state == after)
          << "killed after " << wait << " us: the database is half imported";
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the import failed";
      EXPECT_EQ(state, after);
    }
  }
  // If no kill landed mid-import in 20 rounds, the test would prove nothing.
  EXPECT_GT(killed, 0) << "every import ended before its kill";
}

INSTANTIATE_TEST_SUITE_P(Engines, KilledImport, ::testing::ValuesIn(testing::LegacySqlEngines()),
                         testing::SqlEngineName);

}  // namespace
}  // namespace xxj
