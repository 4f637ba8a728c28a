// --dry-run: the installer made by xxjpack goes through the whole import on
// the demo machine and writes nothing, and what it says an import would
// change is what the import then changes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "installer/posix/InstallerHarness.h"
#include "installer/posix/ReceiptChecks.h"
#include "quota/DekProject.h"
#include "support/base/Sha256.h"
#include "testutil/SqliteFile.h"
#include "testutil/TempFolder.h"
#include "testutil/ToolRun.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::DemoMachine;
using testing::InstallerResult;

// Every file under folder, links not followed, with the SHA-256 of its bytes.
std::map<fs::path, std::string> FileHashes(const fs::path& folder) {
  std::map<fs::path, std::string> hashes;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (fs::is_regular_file(entry.symlink_status()))
      hashes[entry.path()] = Sha256::HexOf(testing::TempFolder::ReadFile(entry.path()));
  }
  return hashes;
}

struct Counts {
  long monthPrices = -1;
  long newRows = -1;
  bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& counts) {
  return out << counts.monthPrices << " month prices, " << counts.newRows << " new rows";
}

// The counts a dry run's line gives for a library, -1 when it has none.
Counts DryRunCounts(const std::string& output, const std::string& library) {
  const std::string head = library + " 将改变";
  const size_t at = output.find(head);
  if (at == std::string::npos) return {};
  std::smatch match;
  const std::string rest = output.substr(at + head.size(), output.find('\n', at) - at);
  if (!std::regex_search(rest, match, std::regex("^([0-9]+)个月价格，新增([0-9]+)行"))) return {};
  return {std::stol(match[1]), std::stol(match[2])};
}

// What dektool diff finds between two copies of a library: changed month
// prices (not the yearly average) and new rows with their prices set.
Counts DiffCounts(const fs::path& before, const fs::path& after) {
  const testing::ToolResult diff =
      testing::RunTool("dektool", std::vector<std::string>{"diff", before, after});
  EXPECT_EQ(diff.exitCode, 1) << diff.output;
  Counts counts{0, 0};
  std::istringstream lines(diff.output);
  std::string sign, code, year, rest;
  while (lines >> sign >> code >> year && std::getline(lines, rest)) {
    if (sign == "~") {
      if (!Contains(rest, "YAVG")) ++counts.monthPrices;
    } else if (sign == "+") {
      ++counts.newRows;
      for (size_t at = rest.find('='); at != std::string::npos; at = rest.find('=', at + 1))
        if (rest.compare(at - 4, 4, "YAVG") != 0) ++counts.monthPrices;
    }
  }
  return counts;
}

TEST(WholeRun, DryRunWritesNothingAndSaysWhatCouldNotBeWritten) {
  DemoMachine demo(200);
  const std::map<fs::path, std::string> before = FileHashes(demo.Prefix());

  const InstallerResult run = demo.Run({"--dry-run"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(FileHashes(demo.Prefix()), before) << "no file of the prefix changed, none was added";
  EXPECT_TRUE(fs::is_empty(demo.Tmp())) << "the temporary folder is gone";
  EXPECT_FALSE(fs::exists(demo.Installer().parent_path() / "temp.txt"));
  EXPECT_FALSE(Contains(run.output, "已经安装")) << "no summary of an import: " << run.output;
  for (const char* expected :
       {"【试运行】试运行：没有写入任何文件。", "深圳市建筑工程消耗量定额(2016).Dek 将改变",
        "深圳市安装工程消耗量定额(2016).Dek 将改变", "深圳市建筑工程消耗量定额2003.mdb 将改变",
        "深圳市工程量清单计价2003.mdb 不会改变：清单库", "定额库\\ 将交给编辑器插件导入"})
    EXPECT_TRUE(Contains(run.output, expected)) << expected << "\n" << run.output;

  // A library that would not be written is named with its reason, and the
  // dry run's status says so.
  const fs::path broken = demo.DekLibraries()[0].parent_path() / "broken.Dek";
  { std::ofstream(broken) << "not a quota library"; }
  const std::map<fs::path, std::string> withBroken = FileHashes(demo.Prefix());
  const InstallerResult failing = demo.Run({"--dry-run"});
  EXPECT_EQ(failing.exitCode, 1) << failing.output;
  EXPECT_TRUE(Contains(failing.output, "broken.Dek 不会写入：无法打开：")) << failing.output;
  EXPECT_EQ(FileHashes(demo.Prefix()), withBroken);
}

// Every fifth material's price rows go, so that the import adds rows too.
void DropSomePriceRows(DemoMachine& demo) {
  for (const fs::path& library : demo.DekLibraries()) {
    TDekProject project(demo.GetMachine(), nullptr);
    project.Open(demo.GetMachine().FromUnixPath(library.string()));
    TDekObjList& rows = *project.GetTXXJs();
    for (int i = rows.Count() - 1; i >= 0; --i)
      if (rows.Items(i)->GetIntValue(TDek_TXXJ::ID) % 5 == 0) rows.Delete(i);
    project.SetModified(true);
    project.Save();
  }
  testing::RunSql(demo.LegacyDatabase(), "DELETE FROM TXXJ WHERE id % 5 = 0");
}

TEST(WholeRun, DryRunCountsWhatTheImportThenChanges) {
  DemoMachine demo(200);
  DropSomePriceRows(demo);
  const fs::path installer = demo.Installer().parent_path() / "monthly";
  demo.BuildInstaller(installer, {demo.MonthlyPackage()});
  const InstallerResult dry = demo.RunInstaller(installer, {"--dry-run"});
  ASSERT_EQ(dry.exitCode, 0) << dry.output;

  std::vector<fs::path> libraries = demo.DekLibraries();
  libraries.push_back(demo.LegacyDatabase());
  const fs::path copies = demo.Tmp().parent_path() / "before";
  fs::create_directories(copies);
  for (const fs::path& library : libraries) fs::copy_file(library, copies / library.filename());
  const InstallerResult real = demo.RunInstaller(installer, {"--console", "--yes"});
  ASSERT_EQ(real.exitCode, 0) << real.output;

  for (const fs::path& library : libraries) {
    const Counts predicted = DryRunCounts(dry.output, library.filename().string());
    EXPECT_GT(predicted.monthPrices, 0) << library << "\n" << dry.output;
    EXPECT_GT(predicted.newRows, 0) << library << "\n" << dry.output;
    EXPECT_EQ(predicted, DiffCounts(copies / library.filename(), library)) << library;
  }

  // The plan and the receipt give each library the same counts, and only
  // the receipt names a run kept for undo.
  ASSERT_FALSE(dry.receipt.empty());
  ASSERT_FALSE(real.receipt.empty());
  const nlohmann::json plan = nlohmann::json::parse(dry.receipt);
  const nlohmann::json receipt = nlohmann::json::parse(real.receipt);
  EXPECT_EQ(plan["kind"], "plan");
  EXPECT_TRUE(plan["run_id"].is_null());
  EXPECT_EQ(receipt["kind"], "receipt");
  EXPECT_TRUE(receipt["run_id"].is_string());
  const auto counts = [](const nlohmann::json& of) {
    std::map<std::string, std::pair<nlohmann::json, nlohmann::json>> byFile;
    for (const nlohmann::json& library : of["packages"][0]["libraries"])
      byFile[library["file"]] = {library["months_changed"], library["rows_added"]};
    return byFile;
  };
  EXPECT_EQ(counts(plan), counts(receipt));
  EXPECT_EQ(counts(plan).size(), libraries.size() + 2) << "a bill library and the plug-in's folder";
  // The receipt's counts are what the run changed, on the legacy route as
  // on the quota-library route.
  for (const fs::path& library : libraries) {
    const Counts changed = DiffCounts(copies / library.filename(), library);
    int found = 0;
    for (const nlohmann::json& entry : receipt["packages"][0]["libraries"]) {
      if (!entry["file"].get<std::string>().ends_with("\\" + library.filename().string()))
        continue;
      ++found;
      EXPECT_EQ(entry["route"], library == demo.LegacyDatabase() ? "legacy-database"
                                                                  : "quota-library");
      EXPECT_EQ(entry["months_changed"], changed.monthPrices) << entry;
      EXPECT_EQ(entry["rows_added"], changed.newRows) << entry;
    }
    EXPECT_EQ(found, 1) << library << receipt.dump(2);
  }
}

}  // namespace
}  // namespace xxj
