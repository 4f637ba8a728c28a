// The installer as a user runs it: made with xxjpack installer from the demo
// machine's packages, run as a child process with --console --yes against
// the demo's Wine prefix.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "installer/posix/InstallerHarness.h"
#include "installer/posix/ReceiptChecks.h"
#include "platform/Machine.h"
#include "support/base/Sha256.h"
#include "support/base/TextEncoding.h"
#include "support/base/Version.h"
#include "testutil/ToolRun.h"
#include "testutil/TempFolder.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::DemoMachine;
using testing::InstallerResult;

constexpr const char* kCode = "0101001";

TEST(WholeRun, ImportsBothPackagesIntoEveryInstallationAndLeavesNothingBehind) {
  DemoMachine demo(600);
  Machine& machine = demo.GetMachine();
  const std::string monthly = machine.FromUnixPath(demo.MonthlyPackage().string());
  const std::string single = machine.FromUnixPath(demo.SinglePricePackage().string());
  const std::vector<double> expected = {testing::MonthlyPackagePrice(machine, monthly, kCode, 9),
                                        testing::MonthlyPackagePrice(machine, monthly, kCode, 10),
                                        testing::SinglePackagePrice(machine, single, kCode)};
  const std::string billBefore = testing::TempFolder::ReadFile(demo.BillDatabase());
  const std::string listing = testing::DemoLibraryListing(machine);

  const InstallerResult run = demo.Run();
  ASSERT_EQ(run.exitCode, 0) << run.output;

  for (const fs::path& library : demo.DekLibraries()) {
    EXPECT_EQ(testing::DekPrices2026(machine, machine.FromUnixPath(library.string()), kCode),
              expected)
        << library;
  }
  EXPECT_EQ(testing::LegacyPrices2026(demo.LegacyDatabase(), 1), expected);
  EXPECT_EQ(testing::TempFolder::ReadFile(demo.BillDatabase()), billBefore)
      << "a bill library takes no prices";
  const std::string pluginLog = testing::TempFolder::ReadFile(demo.PluginLog());
  EXPECT_EQ(std::count(pluginLog.begin(), pluginLog.end(), '\n'), 2) << pluginLog;
  EXPECT_TRUE(Contains(pluginLog,
                       "library=C:\\Program Files (x86)\\Velmora\\Zenvo2013\\..\\深圳\\定额库\\"))
      << pluginLog;

  const std::string report =
      testing::DemoPackageReport("深圳市建设工程材料信息价 2026年9月、10月（按月）", true,
                                 listing) +
      testing::DemoPackageReport("深圳市建设工程材料信息价 2026年11月（综合价）", false, listing);
  EXPECT_EQ(testing::TempFolder::ReadFile(demo.Installer().parent_path() / "temp.txt"), report);
  EXPECT_TRUE(fs::is_empty(demo.Tmp())) << "the temporary folder is removed";
  EXPECT_TRUE(Contains(run.output, "【提示】有2个信息价文件已经安装!")) << run.output;
  EXPECT_TRUE(Contains(run.output, "开始导入？[Y/n] y")) << run.output;
  EXPECT_TRUE(
      Contains(run.output, "2013版路径“C:\\Program Files (x86)\\Velmora\\Zenvo2013\\”下相应定额库"))
      << "the report is printed: " << run.output;

  // The receipt: both packages as the installer carried them, the three
  // installations, and every library with its route.
  ASSERT_FALSE(run.receipt.empty());
  const nlohmann::json receipt = nlohmann::json::parse(run.receipt);
  EXPECT_EQ(receipt["end"], "completed");
  ASSERT_EQ(receipt["packages"].size(), 2u);
  const std::vector<fs::path> carried = {demo.MonthlyPackage(), demo.SinglePricePackage()};
  const std::vector<std::string> periods = {"2026-09", "2026-10", "2026-11", "2026-11"};
  for (size_t i = 0; i < carried.size(); ++i) {
    const nlohmann::json& package = receipt["packages"][i];
    EXPECT_EQ(package["sha256"], Sha256::HexOf(testing::TempFolder::ReadFile(carried[i])));
    EXPECT_EQ(package["file"], carried[i].filename().string());
    EXPECT_EQ(package["period"]["start"], periods[2 * i]);
    EXPECT_EQ(package["period"]["end"], periods[2 * i + 1]);
    EXPECT_TRUE(package["library_id"].is_number_integer()) << package;
    EXPECT_TRUE(package["imported"]);
    std::map<std::string, int> routes;
    for (const nlohmann::json& library : package["libraries"]) {
      ++routes[library["route"]];
      EXPECT_NE(library["result"], "not-written") << library;
    }
    EXPECT_EQ(routes, (std::map<std::string, int>{
                          {"legacy-database", 2}, {"quota-library", 2}, {"editor-plugin", 1}}))
        << package;
  }
  std::map<std::string, int> editions;
  for (const nlohmann::json& installation : receipt["installations"])
    ++editions[installation["edition"]];
  EXPECT_EQ(editions, (std::map<std::string, int>{{"2006", 1}, {"2013", 1}, {"2016", 1}}));
}

TEST(WholeRun, WithoutAnAnswerNothingIsImportedAndTheRunEndsQuietly) {
  DemoMachine demo(100);
  const std::string before = testing::TempFolder::ReadFile(demo.DekLibraries()[0]);
  // Standard input is empty: the question "开始导入？" is not answered.
  const InstallerResult run = demo.Run({"--console"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "开始导入？[Y/n] n")) << run.output;
  EXPECT_FALSE(Contains(run.output, "已经安装")) << run.output;
  EXPECT_EQ(testing::TempFolder::ReadFile(demo.DekLibraries()[0]), before);
  EXPECT_FALSE(fs::exists(demo.Installer().parent_path() / "temp.txt"));
  EXPECT_TRUE(fs::is_empty(demo.Tmp()));
}

TEST(WholeRun, OptionsAndTheExitStatusOfAnUnattendedRun) {
  DemoMachine demo(100);
  EXPECT_EQ(demo.Run({"--help"}).exitCode, 0);
  const InstallerResult unknown = demo.Run({"--frobnicate"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_TRUE(Contains(unknown.output, "Usage: xxjinstall")) << unknown.output;

  // A machine without any installation: every import returns false.
  testing::TempFolder empty;
  empty.WriteFile("system.reg", "WINE REGISTRY Version 2\n");
  fs::create_directories(empty.Path() / "drive_c");
  fs::create_directories(empty.Path() / "dosdevices");
  fs::create_directory_symlink("../drive_c", empty.Path() / "dosdevices" / "c:");
  fs::create_directory_symlink("/", empty.Path() / "dosdevices" / "z:");
  testing::InstallerProcess bare(demo.Installer(), {"--console", "--yes"}, empty.Path(), demo.Tmp(),
                                 empty.Path() / "out.txt");
  const InstallerResult none = bare.Wait();
  EXPECT_EQ(none.exitCode, 1) << none.output;
  EXPECT_TRUE(Contains(none.output, "有0个信息价文件已经安装")) << none.output;

  // No temporary folder can be made: TMPDIR is a file and the machine has
  // no drive C: or D:.
  testing::TempFolder drives;
  const fs::path notAFolder = drives.WriteFile("file", "x");
  drives.WriteFile("driveless/system.reg", "WINE REGISTRY Version 2\n");
  testing::InstallerProcess stuck(demo.Installer(), {"--console", "--yes"},
                                  drives.Path() / "driveless", notAFolder,
                                  drives.Path() / "out.txt");
  const InstallerResult noFolder = stuck.Wait();
  EXPECT_EQ(noFolder.exitCode, 2) << noFolder.output;
  EXPECT_TRUE(Contains(noFolder.output, "可写！")) << noFolder.output;
}

// A damaged library among good ones: the good ones take the prices, the
// damaged one is named with its reason in the report and on the terminal,
// and the unattended run says that not everything was written.
TEST(WholeRun, ALibraryThatIsNotWrittenIsNamedAndFailsTheRun) {
  DemoMachine demo(100);
  Machine& machine = demo.GetMachine();
  const fs::path broken = demo.DekLibraries()[0].parent_path() / "broken.Dek";
  { std::ofstream(broken) << "not a quota library"; }
  const std::string monthly = machine.FromUnixPath(demo.MonthlyPackage().string());
  const double september = testing::MonthlyPackagePrice(machine, monthly, kCode, 9);

  const InstallerResult run = demo.Run();
  EXPECT_EQ(run.exitCode, 1) << run.output;

  ASSERT_FALSE(run.receipt.empty());
  EXPECT_EQ(nlohmann::json::parse(run.receipt)["exit_status"], 1);
  for (const fs::path& library : demo.DekLibraries()) {
    if (library == broken) continue;
    const std::vector<double> prices =
        testing::DekPrices2026(machine, machine.FromUnixPath(library.string()), kCode);
    ASSERT_FALSE(prices.empty()) << library;
    EXPECT_EQ(prices[0], september) << library;
  }
  EXPECT_EQ(testing::TempFolder::ReadFile(broken), "not a quota library");
  const std::string line = "   broken.Dek 未导入：无法打开：";
  const std::string report =
      Utf8FromGbk(testing::TempFolder::ReadFile(demo.Installer().parent_path() / "temp.txt"));
  EXPECT_TRUE(Contains(report, line)) << report;
  EXPECT_TRUE(Contains(run.output, line)) << run.output;
  // Each package left the broken library unwritten: neither counts as
  // installed, and the box and the report's end say how many libraries
  // were not written.
  const std::string summary = "有0个信息价文件已经安装!\n有2个定额库或数据库没有写入，原因见报告";
  EXPECT_TRUE(Contains(run.output, "【提示】" + summary)) << run.output;
  EXPECT_TRUE(Contains(report, "\r\n\r\n有0个信息价文件已经安装!\r\n有2个定额库或数据库没有写入"))
      << report;
}

// A report that cannot be saved beside the installer (here a folder holds
// its name) is told on the terminal, naming the file by its Linux path, and
// the unattended run fails though every library took the prices.
TEST(WholeRun, AReportThatCannotBeSavedIsToldAndFailsTheRun) {
  DemoMachine demo(100);
  const fs::path report = demo.Installer().parent_path() / "temp.txt";
  fs::create_directory(report);
  const InstallerResult run = demo.Run();
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Contains(run.output, "【提示】有2个信息价文件已经安装!")) << run.output;
  EXPECT_TRUE(Contains(run.output, "【错误】报告没有保存：无法创建文件" + report.string() + "："))
      << run.output;
  EXPECT_TRUE(Contains(run.output, "报告内容：")) << run.output;
  EXPECT_TRUE(fs::is_directory(report));
}

// Only a 2016 installation, which does not use its plug-in, and none of its
// libraries takes the prices: the unused plug-in route does not turn that
// into a success.
TEST(WholeRun, AnUnusedPluginRouteIsNoSuccess) {
  DemoMachine demo(100);
  // The 2006 and 2013 installations are gone; their registry entries stay.
  const fs::path velmora = demo.DriveC("C:\\Program Files (x86)\\Velmora\\");
  fs::rename(velmora / "Zenvo2006", velmora / "Old2006");
  fs::rename(velmora / "Zenvo2013", velmora / "Old2013");
  for (const fs::path& library : demo.DekLibraries()) std::ofstream(library) << "damaged";

  const InstallerResult run = demo.Run();
  EXPECT_EQ(run.exitCode, 1) << run.output;
  const std::string report =
      Utf8FromGbk(testing::TempFolder::ReadFile(demo.Installer().parent_path() / "temp.txt"));
  EXPECT_TRUE(Contains(report, "导入失败。")) << report;
  EXPECT_TRUE(Contains(report, "本机没有安装相应的定额库")) << report;
  EXPECT_TRUE(Contains(run.output, "【提示】有0个信息价文件已经安装!")) << run.output;
}

// The installer and every tool say the build's one version, and so does the
// record of a run kept for undo.
TEST(WholeRun, EveryProgramAndRunRecordSaysTheBuildsVersion) {
  DemoMachine demo(100);
  const InstallerResult installer = demo.Run({"--version"});
  EXPECT_EQ(installer.exitCode, 0);
  EXPECT_EQ(installer.output, "xxjinstall " + ProgramVersion() + "\n");
  for (const std::string tool : {"xxjpack", "dektool", "tracev", "xxjdemo"}) {
    const testing::ToolResult said = testing::RunTool(tool, "--version");
    EXPECT_EQ(said.exitCode, 0) << tool;
    EXPECT_EQ(said.output, tool + " " + ProgramVersion() + "\n");
    // Each --help ends with what its exit statuses mean.
    const std::string help = testing::RunTool(tool, "--help").output;
    for (const char* status : {"\nExit status:\n  0  ", "\n  1  ", "\n  2  "})
      EXPECT_TRUE(Contains(help, status)) << tool << ": " << help;
  }
  const std::string help = demo.Run({"--help"}).output;
  for (const char* status : {"\nExit status:\n  0  ", "\n  1  ", "\n  2  "})
    EXPECT_TRUE(Contains(help, status)) << help;

  ASSERT_EQ(demo.Run().exitCode, 0);
  const fs::path runs = demo.DriveC("C:\\ProgramData\\xxjinstall\\runs\\");
  ASSERT_EQ(std::distance(fs::directory_iterator(runs), fs::directory_iterator()), 1);
  const fs::path run = fs::directory_iterator(runs)->path();
  const std::string manifest = testing::TempFolder::ReadFile(run / "manifest.txt");
  const std::string first = manifest.substr(0, manifest.find('\n'));
  EXPECT_EQ(first.rfind("run\t" + run.filename().string() + "\t", 0), 0u) << manifest;
  EXPECT_EQ(std::count(first.begin(), first.end(), '\t'), 3) << manifest;
  EXPECT_TRUE(first.ends_with("Z\t" + ProgramVersion())) << manifest;
}

TEST(WholeRun, LogKeepsEveryTraceLineOfTheRunWithItsTime) {
  DemoMachine demo(100);
  const fs::path log = demo.Installer().parent_path() / "run.log";
  const InstallerResult run = demo.Run({"--console", "--yes", "--log", log.string()});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string text = testing::TempFolder::ReadFile(log);
  EXPECT_EQ(text.substr(25, text.find('\n') - 25), "xxjinstall " + ProgramVersion())
      << "the first line names the installer's version: " << text;
  EXPECT_TRUE(Contains(text, "Z 取得06版安装路径\n")) << text;
  EXPECT_TRUE(Contains(text, "Z Save:TXXJ")) << text;
  // Every entry starts with its stamp; a trace line's own CR LF breaks (a
  // list of folders) continue it.
  std::istringstream lines(text);
  std::string line;
  int entries = 0;
  for (bool continued = false; std::getline(lines, line);) {
    if (!continued) {
      EXPECT_TRUE(line.size() > 25 && line[4] == '-' && line[10] == 'T' &&
                  line.substr(23, 2) == "Z ")
          << line;
      ++entries;
    }
    continued = !line.empty() && line.back() == '\r';
  }
  EXPECT_GT(entries, 20);

  const InstallerResult nowhere =
      demo.Run({"--console", "--yes", "--log", (demo.Tmp() / "no" / "run.log").string()});
  EXPECT_EQ(nowhere.exitCode, 2) << nowhere.output;
  EXPECT_TRUE(Contains(nowhere.output, "run.log")) << nowhere.output;
}

}  // namespace
}  // namespace xxj
