// The legacy databases' password is in every connection the import makes,
// and in no file the installer writes: neither the log --log asks for nor the
// records kept for an undo.

#include <gtest/gtest.h>

#include <filesystem>

#include "installer/posix/InstallerHarness.h"
#include "testutil/TempFolder.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::DemoMachine;
using testing::InstallerResult;

constexpr const char* kPassword = "松柏竹梅兰菊";

TEST(WholeRun, TheLogAndTheRunRecordsHoldNoDatabasePassword) {
  DemoMachine demo(100);
  const fs::path log = demo.Tmp().parent_path() / "run.log";
  const InstallerResult run = demo.Run({"--console", "--yes", "--log", log.string()});
  ASSERT_EQ(run.exitCode, 0) << run.output;

  const std::string text = testing::TempFolder::ReadFile(log);
  EXPECT_TRUE(Contains(text, "连接定额库成功：")) << "the log has the connection lines";
  EXPECT_TRUE(Contains(text, "Jet OLEDB:Database Password=***")) << text.substr(0, 2000);
  EXPECT_FALSE(Contains(text, kPassword));
  EXPECT_FALSE(Contains(run.output, kPassword));
  const fs::path runs = demo.DriveC("C:\\ProgramData\\xxjinstall\\runs");
  ASSERT_TRUE(fs::exists(runs));
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(runs)) {
    if (entry.is_regular_file()) {
      EXPECT_FALSE(Contains(testing::TempFolder::ReadFile(entry.path()), kPassword))
          << entry.path();
    }
  }
}

}  // namespace
}  // namespace xxj
