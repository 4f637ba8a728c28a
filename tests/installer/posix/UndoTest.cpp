// --undo, --list-runs, --force: every run of an installer made by xxjpack
// keeps what it replaced, and an undo puts back the quota libraries byte for
// byte and the legacy database with the same rows, unless a file changed
// after the run.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "installer/posix/InstallerHarness.h"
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

TEST(WholeRun, UndoPutsBackEveryLibraryOfTheLastRunExactly) {
  DemoMachine demo(100);
  const LibraryState before = StateOf(demo);
  const fs::path library = demo.DekLibraries()[0];
  const ino_t oldFile = InodeOf(library);

  ASSERT_EQ(demo.Run().exitCode, 0);
  ASSERT_NE(StateOf(demo), before) << "the run changed the libraries";
  const InstallerResult listed = demo.Run({"--list-runs"});
  EXPECT_EQ(listed.exitCode, 0);
  ASSERT_EQ(RunNames(listed.output).size(), 1u) << listed.output;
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
  // Five more runs, each of which writes the legacy database again.
  for (int run = 0; run < 5; ++run) ASSERT_EQ(demo.Run().exitCode, 0);

  const std::vector<std::string> runs = RunNames(demo.Run({"--list-runs"}).output);
  ASSERT_EQ(runs.size(), 5u) << "the first run went";
  // The oldest run kept is the second: undone by force over the later runs,
  // the libraries are as the first run left them.
  const InstallerResult refused = demo.Run({"--undo", runs[0]});
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  const InstallerResult forced = demo.Run({"--undo", runs[0], "--force"});
  EXPECT_EQ(forced.exitCode, 0) << forced.output;
  EXPECT_EQ(StateOf(demo), afterFirst);
  EXPECT_NE(afterFirst, original);
  EXPECT_EQ(RunNames(demo.Run({"--list-runs"}).output).size(), 4u);
  EXPECT_EQ(demo.Run({"--undo", "20000101-000000000-1"}).exitCode, 1) << "an unknown run";
}

}  // namespace
}  // namespace xxj
