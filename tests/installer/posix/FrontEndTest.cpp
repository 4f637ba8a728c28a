// Which front end a run gets. Windows need a desktop that answers and the Qt
// libraries, which the installer loads only to show them: without either the
// terminal serves instead, and says why.

#include <gtest/gtest.h>

#include <filesystem>

#include "installer/posix/InstallerHarness.h"
#include "testutil/TempFolder.h"
#include "testutil/ToolRun.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::DemoMachine;
using testing::InstallerResult;

TEST(FrontEnds, WindowsThatCannotBeShownLeaveTheRunToTheTerminal) {
  DemoMachine demo(100);
  // A Qt library that the loader finds first and cannot load.
  const testing::TempFolder brokenQt;
  const fs::path widgets = brokenQt.WriteFile("libQt6Widgets.so.6", "");
  // A Qt library that loads, but lacks the functions the windows call: they
  // must not load, rather than end the run when a window is first made.
  const fs::path oldQt = fs::path(XXJ_QT_WIDGETS_STUB).parent_path();
  const struct {
    const char* what;
    std::vector<std::string> environment;
    std::string says;
  } cases[] = {
      {"unreachable display",
       {"DISPLAY=:9873", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
       "xxjinstall: 无法连接桌面显示（DISPLAY=:9873），改用终端界面"},
      {"Qt library that does not load",
       {"DISPLAY=:9873", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen",
        "LD_LIBRARY_PATH=" + brokenQt.Path().string()},
       "xxjinstall: 无法加载窗口界面（" + widgets.string() + ": "},
      {"Qt library without a function the windows call",
       {"DISPLAY=:9873", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen",
        "LD_LIBRARY_PATH=" + oldQt.string()},
       "undefined symbol: _Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const InstallerResult run = demo.RunInstaller(demo.Installer(), {}, c.environment);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
    EXPECT_TRUE(Contains(run.output, "改用终端界面")) << run.output;
    // Standard input is empty: the terminal's question goes unanswered.
    EXPECT_TRUE(Contains(run.output, "开始导入？[Y/n] n")) << run.output;
  }
}

TEST(FrontEnds, TheInstallerNeedsNoQtLibraryToStart) {
  const testing::ToolResult needed =
      testing::RunShell("ldd " + testing::ShellQuote(testing::ToolPath("xxjinstall").string()));
  ASSERT_EQ(needed.exitCode, 0) << needed.output;
  EXPECT_TRUE(Contains(needed.output, "libc.so")) << needed.output;
  EXPECT_FALSE(Contains(needed.output, "Qt")) << needed.output;
}

}  // namespace
}  // namespace xxj
