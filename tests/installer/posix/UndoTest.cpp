// --undo, --list-runs, --force: every run of an installer made by xxjpack
// keeps what it replaced, and an undo puts back the quota libraries byte for
// byte and the legacy database with the same rows, unless a file changed
// after the run.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "installer/posix/InstallerHarness.h"
#include "installer/posix/ReceiptChecks.h"
#include "support/base/Sha256.h"
#include "support/base/Version.h"
#include "testutil/SqliteFile.h"
#include "testutil/TempFolder.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::DemoMachine;
using testing::InstallerResult;

const std::string kPriceRows = "SELECT * FROM TXXJ ORDER BY id, year";

// The libraries' bytes and the legacy database's price rows.
struct LibraryState {
  std::map<fs::path, std::string> dek;
  std::string legacyRows;
  bool operator==(const LibraryState&) const = default;
};

LibraryState StateOf(const DemoMachine& demo) {
  LibraryState state;
  for (const fs::path& library : demo.DekLibraries())
    state.dek[library] = testing::TempFolder::ReadFile(library);
  state.legacyRows = testing::QuerySql(demo.LegacyDatabase(), kPriceRows);
  return state;
}

ino_t InodeOf(const fs::path& file) {
  struct stat st {};
  stat(file.c_str(), &st);
  return st.st_ino;
}

// The names of the runs --list-runs shows, oldest first.
std::vector<std::string> RunNames(const std::string& listing) {
  std::vector<std::string> names;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);)
    if (line.size() > 19 && line[8] == '-' && line[18] == '-')
      names.push_back(line.substr(0, line.find(' ')));
  return names;
}

// Whether a line of the output holds both texts.
bool LineHolds(const std::string& output, const std::string& a, const std::string& b) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (Contains(line, a) && Contains(line, b)) return true;
  return false;
}

TEST(WholeRun, UndoPutsBackEveryLibraryOfTheLastRunExactly) {
  DemoMachine demo(100);
  const LibraryState before = StateOf(demo);
  const fs::path library = demo.DekLibraries()[0];
  const ino_t oldFile = InodeOf(library);

  const InstallerResult run = demo.Run();
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_NE(StateOf(demo), before) << "the run changed the libraries";
  const InstallerResult listed = demo.Run({"--list-runs"});
  EXPECT_EQ(listed.exitCode, 0);
  ASSERT_EQ(RunNames(listed.output).size(), 1u) << listed.output;
  // The receipt names the run an undo takes, and --list-runs --json lists
  // it with the files it kept, in the receipt's schema.
  ASSERT_FALSE(run.receipt.empty());
  EXPECT_EQ(nlohmann::json::parse(run.receipt)["run_id"], RunNames(listed.output)[0]);
  const InstallerResult json = demo.Run({"--list-runs", "--json"});
  EXPECT_EQ(json.exitCode, 0) << json.output;
  const fs::path runsFile = demo.Tmp() / "runs.json";
  { std::ofstream(runsFile) << json.output; }
  EXPECT_EQ(testing::SchemaProblems(runsFile), "") << json.output;
  const nlohmann::json runs = nlohmann::json::parse(json.output);
  ASSERT_EQ(runs["runs"].size(), 1u) << json.output;
  EXPECT_EQ(runs["runs"][0]["run_id"], RunNames(listed.output)[0]);
  EXPECT_EQ(runs["runs"][0]["version"], ProgramVersion());
  EXPECT_EQ(runs["runs"][0]["files"].size(), 3u) << json.output;
  EXPECT_EQ(demo.Run({"--json"}).exitCode, 2) << "--json is for --list-runs";
  EXPECT_TRUE(Contains(listed.output, "3个文件")) << "two .Dek, one database: " << listed.output;
  // The old library is kept under a second name: no copy of its bytes.
  const fs::path kept = library.parent_path() / ".xxjundo" / RunNames(listed.output)[0] /
                        (library.filename().string() + ".xxjold");
  EXPECT_EQ(InodeOf(kept), oldFile);

  const InstallerResult undo = demo.Run({"--undo"});
  EXPECT_EQ(undo.exitCode, 0) << undo.output;
  EXPECT_TRUE(Contains(undo.output, "已撤销")) << undo.output;
  EXPECT_EQ(StateOf(demo), before);
  EXPECT_FALSE(fs::exists(library.parent_path() / ".xxjundo")) << "nothing kept is left";
  EXPECT_TRUE(Contains(demo.Run({"--list-runs"}).output, "没有保留的导入")) << "the run is gone";
  EXPECT_EQ(demo.Run({"--undo"}).exitCode, 1) << "nothing left to undo";
}

TEST(WholeRun, UndoRefusesAFileChangedSinceTheRunUnlessForced) {
  DemoMachine demo(100);
  const LibraryState before = StateOf(demo);
  ASSERT_EQ(demo.Run().exitCode, 0);
  const LibraryState after = StateOf(demo);
  // The host program saves one library after the run.
  const fs::path changed = demo.DekLibraries()[1];
  { std::ofstream(changed, std::ios::app) << "saved by the host"; }

  const InstallerResult refused = demo.Run({"--undo"});
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_TRUE(Contains(refused.output, changed.filename().string() + "”在导入"))
      << "the message names the file: " << refused.output;
  EXPECT_TRUE(Contains(refused.output, "--force")) << refused.output;
  EXPECT_EQ(testing::TempFolder::ReadFile(demo.DekLibraries()[0]),
            after.dek.at(demo.DekLibraries()[0]))
      << "nothing was put back";

  const InstallerResult forced = demo.Run({"--undo", "--force"});
  EXPECT_EQ(forced.exitCode, 0) << forced.output;
  EXPECT_EQ(StateOf(demo), before);
}

TEST(WholeRun, TheLastFiveRunsAreKeptAndAnOlderOneCanBeUndone) {
  DemoMachine demo(60);
  const fs::path first = demo.Installer().parent_path() / "monthly";
  demo.BuildInstaller(first, {demo.MonthlyPackage()});
  const LibraryState original = StateOf(demo);
  ASSERT_EQ(demo.RunInstaller(first, {"--console", "--yes"}).exitCode, 0);
  const LibraryState afterFirst = StateOf(demo);
  // Five more runs, each of which writes the legacy database again: before
  // each, its September prices are changed as if by hand, and the monthly
  // package's prices go back in.
  LibraryState beforeSecond;
  for (int run = 0; run < 5; ++run) {
    testing::RunSql(demo.LegacyDatabase(), "UPDATE TXXJ SET SEP = SEP + 1 WHERE year = 2026");
    if (run == 0) beforeSecond = StateOf(demo);
    ASSERT_EQ(demo.Run().exitCode, 0);
  }

  const std::vector<std::string> runs = RunNames(demo.Run({"--list-runs"}).output);
  ASSERT_EQ(runs.size(), 5u) << "the first run went";
  // The oldest run kept is the second: undone by force over the later runs,
  // the libraries are as they were before it.
  const InstallerResult refused = demo.Run({"--undo", runs[0]});
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  const InstallerResult forced = demo.Run({"--undo", runs[0], "--force"});
  EXPECT_EQ(forced.exitCode, 0) << forced.output;
  EXPECT_EQ(StateOf(demo), beforeSecond);
  EXPECT_EQ(StateOf(demo).dek, afterFirst.dek);
  EXPECT_NE(afterFirst, original);
  EXPECT_EQ(RunNames(demo.Run({"--list-runs"}).output).size(), 4u);
  EXPECT_EQ(demo.Run({"--undo", "20000101-000000000-1"}).exitCode, 1) << "an unknown run";
}

// The bytes (by their SHA-256) and the time of last write of every quota
// library and legacy database, the bill library included.
struct StoreState {
  std::map<fs::path, std::string> bytes;
  std::map<fs::path, fs::file_time_type> written;
};
std::vector<fs::path> Stores(const DemoMachine& demo) {
  std::vector<fs::path> stores = demo.DekLibraries();
  stores.push_back(demo.LegacyDatabase());
  stores.push_back(demo.BillDatabase());
  return stores;
}
StoreState StoresOf(const DemoMachine& demo) {
  StoreState state;
  for (const fs::path& store : Stores(demo)) {
    state.bytes[store.filename()] = Sha256::HexOf(testing::TempFolder::ReadFile(store));
    state.written[store.filename()] = fs::last_write_time(store);
  }
  return state;
}
// Dates every store back, so that a write now would show in its time.
void DateBack(const DemoMachine& demo) {
  for (const fs::path& store : Stores(demo))
    fs::last_write_time(store, fs::last_write_time(store) - std::chrono::hours(48));
}

// A run, a second one, a third that changes no price, and an undo of each
// run kept: each undo chains onto the one before without --force, and the
// stores end byte for byte as they began. The third run writes no legacy
// database: its bytes and time stay, and no record names it.
TEST(WholeRun, UndoChainsBackToTheFirstBytesWithoutForce) {
  DemoMachine demo(100);
  const fs::path monthly = demo.Installer().parent_path() / "monthly";
  demo.BuildInstaller(monthly, {demo.MonthlyPackage()});
  const StoreState original = StoresOf(demo);

  ASSERT_EQ(demo.RunInstaller(monthly, {"--console", "--yes"}).exitCode, 0);
  const StoreState afterMonthly = StoresOf(demo);
  const InstallerResult both = demo.Run();
  ASSERT_EQ(both.exitCode, 0) << both.output;
  ASSERT_NE(StoresOf(demo).bytes, afterMonthly.bytes) << "the second package changes prices";
  ASSERT_EQ(RunNames(demo.Run({"--list-runs"}).output).size(), 2u);

  // Run again: the prices are in, nothing is written, and no run is kept.
  DateBack(demo);
  const StoreState imported = StoresOf(demo);
  const InstallerResult again = demo.Run();
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_TRUE(LineHolds(again.output, demo.LegacyDatabase().filename().string(),
                        "无需写入：价格已是信息价的价格"))
      << again.output;
  const StoreState rerun = StoresOf(demo);
  EXPECT_EQ(rerun.bytes, imported.bytes);
  for (const auto& [store, written] : imported.written)
    EXPECT_TRUE(rerun.written.at(store) == written) << store << " was written";
  const std::vector<std::string> runs = RunNames(demo.Run({"--list-runs"}).output);
  EXPECT_EQ(runs.size(), 2u) << "the re-run kept no record";

  // Every run kept is undone in turn, newest first, none needing --force.
  for (size_t left = runs.size(); left > 0; --left) {
    SCOPED_TRACE(std::to_string(left) + " runs kept");
    const InstallerResult undo = demo.Run({"--undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.output;
    EXPECT_FALSE(Contains(undo.output, "--force")) << undo.output;
    if (left == 2) {
      EXPECT_EQ(StoresOf(demo).bytes, afterMonthly.bytes);
    }
  }
  EXPECT_EQ(StoresOf(demo).bytes, original.bytes);
  EXPECT_TRUE(Contains(demo.Run({"--list-runs"}).output, "没有保留的导入"));
}

// --undo --dry-run tells what the undo would put back and writes nothing;
// the undo after it does what it said. The plug-in's import is named as
// one that cannot be undone.
TEST(WholeRun, UndoDryRunShowsWhatWouldBePutBackAndChangesNothing) {
  DemoMachine demo(100);
  ASSERT_EQ(demo.Run().exitCode, 0);
  DateBack(demo);
  const StoreState imported = StoresOf(demo);

  const InstallerResult dry = demo.Run({"--undo", "--dry-run"});
  EXPECT_EQ(dry.exitCode, 0) << dry.output;
  for (const fs::path& store : {demo.DekLibraries()[0], demo.LegacyDatabase()})
    EXPECT_TRUE(LineHolds(dry.output, "将放回：", store.filename().string())) << dry.output;
  EXPECT_TRUE(Contains(dry.output, "没有放回任何文件")) << dry.output;
  EXPECT_TRUE(Contains(dry.output, "编辑器插件")) << dry.output;
  EXPECT_EQ(StoresOf(demo).bytes, imported.bytes);
  EXPECT_EQ(StoresOf(demo).written, imported.written);
  EXPECT_EQ(RunNames(demo.Run({"--list-runs"}).output).size(), 1u) << "the run is still kept";

  const InstallerResult undo = demo.Run({"--undo"});
  EXPECT_EQ(undo.exitCode, 0) << undo.output;
  EXPECT_TRUE(Contains(undo.output, "插件的导入不能由本程序撤销")) << undo.output;
}

// An undo that could not put back one file puts back the others; retried, it
// puts back the last one and says the others were back already.
TEST(WholeRun, ARetriedUndoSaysWhatItPutBackAndWhatWasBackAlready) {
  DemoMachine demo(100);
  const StoreState original = StoresOf(demo);
  ASSERT_EQ(demo.Run().exitCode, 0);
  const std::string run = RunNames(demo.Run({"--list-runs"}).output).at(0);
  const fs::path library = demo.DekLibraries()[1];
  const fs::path kept =
      library.parent_path() / ".xxjundo" / run / (library.filename().string() + ".xxjold");
  const fs::path aside = demo.Tmp().parent_path() / "aside";
  fs::rename(kept, aside);

  const InstallerResult partial = demo.Run({"--undo"});
  EXPECT_EQ(partial.exitCode, 1) << partial.output;
  EXPECT_TRUE(Contains(partial.output, "无法放回：")) << partial.output;
  EXPECT_TRUE(Contains(partial.output, "已放回：")) << partial.output;

  fs::rename(aside, kept);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--undo", "--force", "--dry-run"},
        std::vector<std::string>{"--undo"}}) {
    const InstallerResult retried = demo.Run(args);
    EXPECT_EQ(retried.exitCode, 0) << retried.output;
    EXPECT_FALSE(Contains(retried.output, "无法放回")) << retried.output;
    EXPECT_TRUE(LineHolds(retried.output, "之前已放回）：", demo.LegacyDatabase().filename().string()))
        << retried.output;
    EXPECT_TRUE(LineHolds(retried.output, args.size() == 1 ? "已放回：" : "将放回：",
                          library.filename().string()))
        << retried.output;
  }
  EXPECT_EQ(StoresOf(demo).bytes, original.bytes);
}

// Command lines whose parts do not go together are refused before anything
// is looked at, with exit status 2, and change nothing.
TEST(WholeRun, UsageErrorsOfTheUndoAndItsRecords) {
  DemoMachine demo(100);
  ASSERT_EQ(demo.Run().exitCode, 0);
  const StoreState imported = StoresOf(demo);
  testing::TempFolder folder;
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--force"}, "--force 只能与 --undo 一起使用"},
      {{"--console", "--yes", "--force"}, "--force 只能与 --undo 一起使用"},
      {{"--dry-run", "--undo", "20000101-000000000-1"}, "找不到这个导入记录"},
      {{"--dry-run", "--undo", "last-week"}, "不是导入记录的名称"},
      {{"--undo", "last-week"}, "不是导入记录的名称"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const InstallerResult run = demo.Run(c.args);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
    EXPECT_EQ(StoresOf(demo).bytes, imported.bytes);
  }
  EXPECT_EQ(RunNames(demo.Run({"--list-runs"}).output).size(), 1u);

  // The records of a prefix that does not exist are not "none".
  testing::InstallerProcess listing(demo.Installer(), {"--list-runs"}, folder.Path() / "none",
                                    demo.Tmp(), folder.Path() / "out.txt");
  const InstallerResult missing = listing.Wait();
  EXPECT_EQ(missing.exitCode, 2) << missing.output;
  EXPECT_TRUE(Contains(missing.output, "找不到Wine前缀" + (folder.Path() / "none").string()))
      << missing.output;
}

}  // namespace
}  // namespace xxj
