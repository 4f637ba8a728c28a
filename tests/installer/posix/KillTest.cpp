// An installer killed at random moments of a whole run, again and again,
// over a machine with both kinds of library: afterwards every .Dek library
// and every legacy database opens and holds, for each month, either its old
// price or the package's, and a new run completes; and what the killed run
// kept puts every library back as it was before it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "installer/posix/InstallerHarness.h"
#include "platform/Machine.h"
#include "quota/DekProject.h"
#include "testutil/SqliteFile.h"
#include "testutil/TempFolder.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::DemoMachine;
using testing::InstallerProcess;
using testing::InstallerResult;

constexpr int kKills = 100;
constexpr int kUndoneKills = 30;
constexpr int kMaterials = 300;
constexpr const char* kCode = "0101001";

int PriceRowCount(Machine& machine, const std::string& library) {
  TDekProject project(machine, nullptr);
  project.Open(library);
  return project.GetTXXJs()->Count();
}

// Each month holds its old or its new price.
void ExpectOldOrNew(const std::vector<double>& prices, const std::vector<double>& old,
                    const std::vector<double>& fresh, const std::string& where) {
  ASSERT_EQ(prices.size(), old.size()) << where;
  for (size_t m = 0; m < prices.size(); ++m)
    EXPECT_TRUE(prices[m] == old[m] || prices[m] == fresh[m])
        << where << " month " << m << ": " << prices[m] << " is neither " << old[m] << " nor "
        << fresh[m];
}

// How long a whole run takes, on a machine of its own.
Clock::duration WholeRunTime() {
  DemoMachine timing(kMaterials);
  const auto start = Clock::now();
  const InstallerResult run = timing.Run();
  EXPECT_EQ(run.exitCode, 0) << run.output;
  return Clock::now() - start;
}

TEST(KilledInstaller, LeavesEveryLibraryWholeWithOldOrNewPricesAndANewRunCompletes) {
  const Clock::duration wholeRun = WholeRunTime();

  DemoMachine demo(kMaterials);
  Machine& machine = demo.GetMachine();
  std::vector<std::string> libraries;
  for (const fs::path& library : demo.DekLibraries())
    libraries.push_back(machine.FromUnixPath(library.string()));
  const std::string monthly = machine.FromUnixPath(demo.MonthlyPackage().string());
  const std::string single = machine.FromUnixPath(demo.SinglePricePackage().string());
  const std::vector<double> fresh = {testing::MonthlyPackagePrice(machine, monthly, kCode, 9),
                                     testing::MonthlyPackagePrice(machine, monthly, kCode, 10),
                                     testing::SinglePackagePrice(machine, single, kCode)};
  std::vector<std::vector<double>> oldDek;
  std::vector<int> rowCounts;
  for (const std::string& library : libraries) {
    oldDek.push_back(testing::DekPrices2026(machine, library, kCode));
    rowCounts.push_back(PriceRowCount(machine, library));
  }
  const std::vector<double> oldLegacy = testing::LegacyPrices2026(demo.LegacyDatabase(), 1);
  const std::string legacyRows = "SELECT count(*) FROM TXXJ";
  const std::string legacyCount = testing::QuerySql(demo.LegacyDatabase(), legacyRows);

  // Kill moments are drawn from the length of a whole run; a run that ends
  // before its kill shows that runs are shorter now, and the range shrinks.
  std::mt19937 random(20261212);
  Clock::rep longest = wholeRun.count();
  int killedRunning = 0;
  for (int attempt = 0; killedRunning < kKills && attempt < 4 * kKills; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    const Clock::rep moment = std::uniform_int_distribution<Clock::rep>(0, longest)(random);
    {
      InstallerProcess run(demo.Installer(), {"--console", "--yes"}, demo.Prefix(), demo.Tmp(),
                           demo.Tmp().parent_path() / "killed.txt");
      std::this_thread::sleep_for(Clock::duration(moment));
      if (const std::optional<InstallerResult> ended = run.Kill()) {
        // Only a run that completed may narrow the range: one that failed
        // early would leave the kills to land in start-up alone.
        ASSERT_EQ(ended->exitCode, 0) << ended->output;
        longest = moment;
      } else {
        ++killedRunning;
      }
    }
    for (size_t l = 0; l < libraries.size(); ++l) {
      ExpectOldOrNew(testing::DekPrices2026(machine, libraries[l], kCode), oldDek[l], fresh,
                     libraries[l]);
      EXPECT_EQ(PriceRowCount(machine, libraries[l]), rowCounts[l]) << libraries[l];
    }
    EXPECT_EQ(testing::QuerySql(demo.LegacyDatabase(), "PRAGMA integrity_check"), "ok\n");
    ExpectOldOrNew(testing::LegacyPrices2026(demo.LegacyDatabase(), 1), oldLegacy, fresh,
                   "legacy database");
    EXPECT_EQ(testing::QuerySql(demo.LegacyDatabase(), legacyRows), legacyCount);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(killedRunning, kKills) << "runs killed while they ran";

  const InstallerResult last = demo.Run();
  ASSERT_EQ(last.exitCode, 0) << last.output;
  for (const std::string& library : libraries)
    EXPECT_EQ(testing::DekPrices2026(machine, library, kCode), fresh) << library;
  EXPECT_EQ(testing::LegacyPrices2026(demo.LegacyDatabase(), 1), fresh);
  // The unpacked packages of the killed runs go with the next run. (The
  // libraries' working copies of killed runs stay: no run knows they are
  // stale.)
  for (const auto& entry : fs::directory_iterator(demo.Tmp()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("xxjInstal")) << entry.path();
}

// Whatever moment the kill hits, the undo that follows (forced, for a
// database whose import committed just before the kill, before the run
// could note it) leaves the .Dek libraries byte for byte and the legacy
// database row for row as they were before the killed run; a run killed
// before it kept anything has nothing to undo and changed nothing.
TEST(KilledInstaller, LeavesWhatItKeptSoThatUndoPutsEveryLibraryBack) {
  const Clock::rep wholeRun = WholeRunTime().count();
  DemoMachine demo(kMaterials);
  std::vector<std::string> dekBefore;
  for (const fs::path& library : demo.DekLibraries())
    dekBefore.push_back(testing::TempFolder::ReadFile(library));
  const std::string priceRows = "SELECT * FROM TXXJ ORDER BY id, year";
  const std::string legacyBefore = testing::QuerySql(demo.LegacyDatabase(), priceRows);

  std::mt19937 random(20261213);
  for (int kill = 0; kill < kUndoneKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    {
      InstallerProcess run(demo.Installer(), {"--console", "--yes"}, demo.Prefix(), demo.Tmp(),
                           demo.Tmp().parent_path() / "killed.txt");
      std::this_thread::sleep_for(
          Clock::duration(std::uniform_int_distribution<Clock::rep>(0, wholeRun)(random)));
      run.Kill();
    }
    const InstallerResult undo = demo.Run({"--console", "--undo", "--force"});
    EXPECT_TRUE(undo.exitCode == 0 || testing::Contains(undo.output, "没有可以撤销的导入"))
        << undo.output;
    for (size_t l = 0; l < dekBefore.size(); ++l)
      EXPECT_EQ(testing::TempFolder::ReadFile(demo.DekLibraries()[l]), dekBefore[l])
          << demo.DekLibraries()[l];
    EXPECT_EQ(testing::QuerySql(demo.LegacyDatabase(), priceRows), legacyBefore);
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace xxj
