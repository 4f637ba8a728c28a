// xxjpack installer and payload: what goes into an installer, what is
// refused before anything is written, and what payload shows.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "installer/posix/InstallerHarness.h"
#include "support/base/Sha256.h"
#include "support/base/TextEncoding.h"
#include "testutil/TempFolder.h"
#include "testutil/ToolRun.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::DemoMachine;
using testing::RunTool;

TEST(XxjpackInstaller, CarriesThePackagesInOrderAndTheIniTextInGbk) {
  DemoMachine demo(100);
  testing::TempFolder folder;
  // An INI text written as UTF-8 is carried as GBK.
  const fs::path ini = folder.WriteFile(
      "utf8.ini", "[ExeRegPath]\nExeRegPath16=\\SOFTWARE\\k\\\nRemark=第一行||第二行\n");
  const fs::path installer = folder.Path() / "单个";
  const testing::ToolResult made = RunTool(
      "xxjpack", std::vector<std::string>{"installer", installer.string(), "--ini", ini.string(),
                                          demo.SinglePricePackage().string()});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  EXPECT_TRUE((fs::status(installer).permissions() & fs::perms::owner_exec) != fs::perms::none);

  const std::string bytes = testing::TempFolder::ReadFile(installer);
  const std::string stub = testing::TempFolder::ReadFile(testing::ToolPath("xxjinstall"));
  const std::string package = testing::TempFolder::ReadFile(demo.SinglePricePackage());
  const std::string digested =
      Gbk("[ExeRegPath]\nExeRegPath16=\\SOFTWARE\\k\\\nRemark=第一行||第二行\n") +
      "[PackageSHA256]\nPackage1=" + Sha256::HexOf(package) + "\n";
  const std::string iniText = digested + "IniSHA256=" + Sha256::HexOf(digested) + "\n";
  auto word = [](uint32_t w) { return std::string(reinterpret_cast<const char*>(&w), 4); };
  EXPECT_EQ(bytes, stub + word(static_cast<uint32_t>(package.size())) + package +
                       word(static_cast<uint32_t>(iniText.size())) + iniText + word(1) +
                       word(static_cast<uint32_t>(stub.size())));

  const testing::ToolResult shown =
      RunTool("xxjpack", std::vector<std::string>{"payload", installer.string()});
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  EXPECT_TRUE(Contains(shown.output, "packages  1")) << shown.output;
  EXPECT_TRUE(Contains(shown.output,
                       "深圳市2026年11月信息价  [深圳市建设工程材料信息价 "
                       "2026年11月（综合价）]  2026-11 .. 2026-11"))
      << shown.output;
  EXPECT_TRUE(Contains(shown.output, std::to_string(package.size()) + " bytes")) << shown.output;
  EXPECT_TRUE(Contains(shown.output, "SHA-256 ok")) << shown.output;
  EXPECT_TRUE(
      Contains(shown.output, "INI text  " + std::to_string(iniText.size()) + " bytes  SHA-256 ok"))
      << shown.output;
  EXPECT_TRUE(Contains(shown.output, "Remark=第一行||第二行")) << shown.output;
}

TEST(XxjpackInstaller, RefusesBadInputAndLeavesNothingBehind) {
  DemoMachine demo(100);
  testing::TempFolder folder;
  const fs::path ini = demo.Packages() / "2006ExeRegPath.ini";
  const fs::path notAPackage = folder.WriteFile("bad.xxj", std::string(600, 'x'));
  // INI texts that would send the installer looking under no product key.
  const fs::path noSection = folder.WriteFile("nosection.ini", "[Other]\nExeRegPath16=k\n");
  const fs::path noKey = folder.WriteFile(
      "nokey.ini", "[ExeRegPath]\nRemark=r\nExeRegPath16=\nRegPath=k\n[Other]\nExeRegPath=k\n");
  const fs::path out = folder.Path() / "out" / "installer";
  fs::create_directories(out.parent_path());
  const std::string good = demo.MonthlyPackage().string();
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"installer", out.string(), "--ini", ini.string(), good, notAPackage.string()},
       1,
       "bad.xxj"},
      {{"installer", out.string(), "--ini", ini.string(), (folder.Path() / "none.xxj").string()},
       1,
       "none.xxj"},
      {{"installer", out.string(), "--ini", (folder.Path() / "none.ini").string(), good},
       1,
       "none.ini"},
      {{"installer", out.string(), "--ini", ini.string(), "--stub",
        (folder.Path() / "nostub").string(), good},
       1,
       "nostub"},
      // An installer that carries packages is no stub for another.
      {{"installer", out.string(), "--ini", ini.string(), "--stub", demo.Installer().string(),
        good},
       1,
       "already carries packages"},
      {{"installer", out.string(), "--ini", noSection.string(), good},
       2,
       "nosection.ini has no [ExeRegPath] section"},
      {{"installer", out.string(), "--ini", noKey.string(), good},
       2,
       "nokey.ini names no product key"},
      {{"installer", out.string(), "--ini", ini.string()}, 2, "PACKAGE.xxj is required"},
      {{"installer", out.string(), good}, 2, "--ini is required"},
  };
  for (const auto& c : cases) {
    const testing::ToolResult run = RunTool("xxjpack", c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, c.message)) << run.output;
    EXPECT_TRUE(fs::is_empty(out.parent_path())) << run.output;
  }
  // Neither a package nor a bare xxjinstall carries packages, and payload
  // says so instead of calling their data damaged.
  for (const std::string& file : {good, testing::ToolPath("xxjinstall").string()}) {
    const testing::ToolResult notInstaller =
        RunTool("xxjpack", std::vector<std::string>{"payload", file});
    EXPECT_EQ(notInstaller.exitCode, 1);
    EXPECT_TRUE(Contains(notInstaller.output, "没有携带信息价文件")) << notInstaller.output;
  }
}

// One flipped byte of a product key: payload tells the INI text apart from
// the packages, which are whole. (The installer's refusal is among the
// damaged installers' whole runs.)
TEST(XxjpackInstaller, PayloadSaysTheIniTextDiffersWhenOneOfItsBytesFlipped) {
  DemoMachine demo(100);
  std::string bytes = testing::TempFolder::ReadFile(demo.Installer());
  const size_t key = bytes.rfind("ZKPM2016_SZ\\");
  ASSERT_NE(key, std::string::npos);
  bytes[key + 4] ^= 0x01;  // ZKPM3016_SZ: the 2016 installation would be skipped
  testing::TempFolder folder;
  const fs::path flipped = folder.WriteFile("flipped", bytes);
  const testing::ToolResult shown =
      RunTool("xxjpack", std::vector<std::string>{"payload", flipped.string()});
  EXPECT_EQ(shown.exitCode, 1) << shown.output;
  const size_t ini = shown.output.find("INI text  ");
  ASSERT_NE(ini, std::string::npos) << shown.output;
  EXPECT_TRUE(
      Contains(shown.output.substr(ini, shown.output.find('\n', ini) - ini), "SHA-256 DIFFERS"))
      << shown.output;
  EXPECT_FALSE(Contains(shown.output.substr(0, ini), "DIFFERS")) << shown.output;
}

TEST(XxjpackInstaller, PayloadNamesThePackageWhoseBytesChanged) {
  DemoMachine demo(100);
  std::string bytes = testing::TempFolder::ReadFile(demo.Installer());
  uint32_t payload = 0;
  std::memcpy(&payload, bytes.data() + bytes.size() - 4, 4);
  bytes[payload + 4 + 12] ^= 0x01;  // the first package's name
  testing::TempFolder folder;
  const fs::path flipped = folder.WriteFile("flipped", bytes);
  const testing::ToolResult shown =
      RunTool("xxjpack", std::vector<std::string>{"payload", flipped.string()});
  EXPECT_EQ(shown.exitCode, 1) << shown.output;
  const size_t second = shown.output.find("\n  2  ");
  ASSERT_NE(second, std::string::npos) << shown.output;
  EXPECT_TRUE(Contains(shown.output.substr(0, second), "SHA-256 DIFFERS")) << shown.output;
  EXPECT_TRUE(Contains(shown.output.substr(second), "SHA-256 ok")) << shown.output;
}

}  // namespace
}  // namespace xxj
