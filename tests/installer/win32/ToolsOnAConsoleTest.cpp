// The tools as a user at a Windows console runs them: what they write shows
// as the console's own characters, on standard output and standard error
// alike, and what goes to a pipe stays UTF-8 with lines ended by LF.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "installer/win32/WindowsDemoMachine.h"
#include "testutil/TempFolder.h"
#include "testutil/ToolRun.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::InstallerResult;
using testing::TempFolder;
using testing::Utf8Name;
using testing::WindowsDemoMachine;

struct ToolCase {
  const char* tool;
  std::vector<std::string> arguments;
  int exitCode;
  const char* shown;  // a text of the output with characters beyond ASCII
};

TEST(ToolsOnAConsole, WriteTheConsolesCharactersAndUtf8ToAPipe) {
  WindowsDemoMachine demo(60);
  const fs::path library = demo.Native(demo.DekLibraries()[0]);
  const std::string missing = Utf8Name(library.parent_path() / u8"不存在的定额库.Dek");
  const std::vector<ToolCase> cases = {
      {"dektool", {"prices", Utf8Name(library), "0101001"}, 0, "螺纹钢筋"},
      // A problem goes to standard error, naming the file as it was given.
      {"dektool", {"prices", missing, "0101001"}, 1, "不存在的定额库.Dek"},
      {"xxjpack", {"payload", Utf8Name(demo.Installer())}, 0, "深圳市2026年11月信息价"},
  };
  TempFolder folder;
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments[0] + " " + c.arguments[1]);
    const fs::path shown = folder.Path() / "console.txt";
    std::vector<std::string> onConsole = {Utf8Name(shown), Utf8Name(testing::ToolPath(c.tool))};
    onConsole.insert(onConsole.end(), c.arguments.begin(), c.arguments.end());
    const InstallerResult console =
        testing::RunProgram(testing::ToolPath("xxjconsolereader"), onConsole, demo.Tmp());
    EXPECT_EQ(console.exitCode, c.exitCode) << console.output;
    const std::string text = TempFolder::ReadFile(shown);
    EXPECT_TRUE(Contains(text, c.shown)) << text;

    const InstallerResult piped =
        testing::RunProgram(testing::ToolPath(c.tool), c.arguments, demo.Tmp());
    EXPECT_EQ(piped.exitCode, c.exitCode) << piped.output;
    EXPECT_TRUE(Contains(piped.output, c.shown)) << piped.output;
    // The tool's own first line ends as on Linux (the INI text xxjpack
    // payload shows keeps its own CR LF).
    const size_t lineEnd = piped.output.find('\n');
    ASSERT_TRUE(lineEnd != std::string::npos && lineEnd > 0) << piped.output;
    EXPECT_NE(piped.output[lineEnd - 1], '\r') << piped.output;
  }
}

}  // namespace
}  // namespace xxj
