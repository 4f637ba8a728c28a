// Runs that must not start: a prefix that is missing or has no registry,
// another run on the same prefix, an executable that carries no packages.
// Each says why before any package is listed, ends with exit status 2 when
// unattended, and touches nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "installer/posix/InstallerHarness.h"
#include "testutil/TempFolder.h"
#include "testutil/ToolRun.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::DemoMachine;
using testing::InstallerResult;

// Four installer runs as child processes: slow, like the other whole runs.
TEST(WholeRunRefusals, EachSaysWhyBeforeThePackageListAndTouchesNothing) {
  DemoMachine demo(100);
  testing::TempFolder folder;
  fs::create_directories(folder.Path() / "registryless" / "drive_c");
  std::vector<fs::path> libraries = demo.DekLibraries();
  libraries.push_back(demo.LegacyDatabase());
  std::vector<std::string> before;
  for (const fs::path& library : libraries)
    before.push_back(testing::TempFolder::ReadFile(library));

  const auto runOn = [&](const fs::path& installer, const fs::path& prefix) {
    testing::InstallerProcess process(installer, {"--console", "--yes"}, prefix, demo.Tmp(),
                                      folder.Path() / "out.txt");
    return process.Wait();
  };
  const struct {
    const char* what;
    std::function<InstallerResult()> run;
    std::string says;
  } cases[] = {
      {"missing prefix", [&] { return runOn(demo.Installer(), folder.Path() / "none"); },
       "找不到Wine前缀" + (folder.Path() / "none").string()},
      {"prefix without a registry",
       [&] { return runOn(demo.Installer(), folder.Path() / "registryless"); },
       (folder.Path() / "registryless").string() + "中没有注册表文件system.reg"},
      {"another run on the prefix",
       [&] {
         const RunClaim held = demo.GetMachine().ClaimInstallerRun();
         EXPECT_TRUE(held.lock);
         return demo.Run();
       },
       "另一个信息价导入程序正在向本机的计价软件导入"},
      {"bare xxjinstall", [&] { return runOn(testing::ToolPath("xxjinstall"), demo.Prefix()); },
       "文件" + fs::canonical(testing::ToolPath("xxjinstall")).string() + "没有携带信息价文件"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const InstallerResult run = c.run();
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_TRUE(Contains(run.output, "【错误】")) << run.output;
    EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
    EXPECT_FALSE(Contains(run.output, "开始导入")) << run.output;
    EXPECT_FALSE(Contains(run.output, "超出数据末尾")) << run.output;
    for (size_t i = 0; i < libraries.size(); ++i)
      EXPECT_TRUE(testing::TempFolder::ReadFile(libraries[i]) == before[i]) << libraries[i];
    EXPECT_TRUE(fs::is_empty(demo.Tmp()));
  }
  // The run after them is not held up by any of them.
  EXPECT_EQ(demo.Run().exitCode, 0);
}

// A console run holds the prefix from its start to its end: while it waits
// at its question another installer cannot claim it, and once it has ended
// one can.
TEST(WholeRunRefusals, TheClaimHoldsWhileAConsoleRunWaitsAtItsQuestion) {
  DemoMachine demo(100);
  testing::TempFolder folder;
  testing::InstallerProcess waiting(demo.Installer(), {"--console"}, demo.Prefix(), demo.Tmp(),
                                    folder.Path() / "out.txt", {}, true);
  ASSERT_TRUE(waiting.Printed("开始导入？[Y/n]", 60));
  {
    const RunClaim second = demo.GetMachine().ClaimInstallerRun();
    EXPECT_TRUE(second.heldByAnotherRun);
    EXPECT_FALSE(second.lock);
  }
  waiting.Answer("n\n");
  const InstallerResult ended = waiting.Wait();
  EXPECT_EQ(ended.exitCode, 0) << ended.output;
  const RunClaim after = demo.GetMachine().ClaimInstallerRun();
  EXPECT_TRUE(after.lock) << "the claim went with the run";
  // A dry run and an undo, plain or dry, claim the prefix as a run does.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--dry-run"},
                                               std::vector<std::string>{"--undo"},
                                               std::vector<std::string>{"--undo", "--dry-run"}}) {
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args.back() : ""));
    const InstallerResult refused = demo.Run(args);
    EXPECT_EQ(refused.exitCode, 2) << refused.output;
    EXPECT_TRUE(Contains(refused.output, "另一个信息价导入程序正在向本机的计价软件导入"))
        << refused.output;
  }
}

}  // namespace
}  // namespace xxj
