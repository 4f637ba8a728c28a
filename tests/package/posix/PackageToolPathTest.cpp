// The package tool takes a file as the user names it: a path of this
// system, whole or from the current folder, or a path with a drive of the
// Wine prefix.

#include <gtest/gtest.h>

#include <filesystem>

#include "testutil/TestPrefix.h"
#include "testutil/ToolRun.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;

TEST(PackageToolPaths, APathOfThisSystemOrWithADriveOfThePrefix) {
  testing::TestPrefix prefix;
  const fs::path folder = prefix.Path() / "work";
  fs::create_directories(folder);
  const std::string pkg = (prefix.DriveC() / "prices.xxj").string();
  const testing::ToolResult created =
      testing::RunTool("xxjpack", {"create", pkg, "--name", "n", "--library-id", "1", "--start",
                                   "2020-01", "--end", "2020-12"});
  ASSERT_EQ(created.exitCode, 0) << created.output;
  const std::string xxjpack = testing::ShellQuote(testing::ToolPath("xxjpack").string());
  const testing::ToolResult listed =
      testing::RunShell("cd " + testing::ShellQuote(folder.string()) + " && WINEPREFIX=" +
                        testing::ShellQuote(prefix.Path().string()) + " " + xxjpack +
                        " list 'C:\\prices.xxj' && " + xxjpack + " list ../drive_c/prices.xxj");
  EXPECT_EQ(listed.exitCode, 0) << listed.output;
  EXPECT_NE(listed.output.find("package   C:\\prices.xxj\n"), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find("package   ../drive_c/prices.xxj\n"), std::string::npos)
      << listed.output;
}

}  // namespace
}  // namespace xxj
