// Whole installations with the Qt front end, each in a child process over a
// demo Wine prefix: one on the offscreen platform whose windows answer
// themselves, and the installer itself on a real X server, where it loads
// the Qt module it carries and shows its selection window.

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "QtTestSupport.h"
#include "support/base/TextEncoding.h"
#include "testutil/TempFolder.h"
#include "testutil/ToolRun.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;

using testing::RunShell;
using testing::ShellQuote;
using testing::ToolResult;

// A demo prefix with its installations and an installer made from its two
// packages on the given stub.
class DemoInstaller {
 public:
  explicit DemoInstaller(const std::string& stub) {
    const ToolResult demo = testing::RunTool("xxjdemo", ShellQuote(Prefix().string()));
    if (demo.exitCode != 0) throw std::runtime_error("xxjdemo failed: " + demo.output);
    const fs::path packages = Prefix() / "packages";
    std::string arguments = "installer " + ShellQuote(Installer().string()) + " --ini " +
                            ShellQuote((packages / "2006ExeRegPath.ini").string()) + " --stub " +
                            ShellQuote(stub);
    for (const auto& entry : fs::directory_iterator(packages))
      if (entry.path().extension() == ".xxj") arguments += " " + ShellQuote(entry.path().string());
    const ToolResult pack = testing::RunTool("xxjpack", arguments);
    if (pack.exitCode != 0) throw std::runtime_error("xxjpack failed: " + pack.output);
    fs::create_directories(Tmp());
  }

  fs::path Prefix() const { return folder_.Path() / "prefix"; }
  fs::path Installer() const { return folder_.Path() / "xxjinstall"; }
  // The installer's temporary folder, inside the test's own.
  fs::path Tmp() const { return folder_.Path() / "tmp"; }
  // withDisplay false hides a display the test may run on; true leaves
  // the choice of the platform to Qt, not to this test's offscreen one.
  std::string Environment(bool withDisplay) const {
    return std::string("env ") +
           (withDisplay ? "-u QT_QPA_PLATFORM " : "-u DISPLAY -u WAYLAND_DISPLAY ") +
           "WINEPREFIX=" + ShellQuote(Prefix().string()) + " TMPDIR=" + ShellQuote(Tmp().string());
  }

  // The bytes of every quota library of the prefix, by path.
  std::map<fs::path, std::string> Libraries() const {
    std::map<fs::path, std::string> libraries;
    for (const auto& entry : fs::recursive_directory_iterator(Prefix() / "drive_c")) {
      const std::string extension = LowerAscii(entry.path().extension().string());
      if (entry.is_regular_file() && extension == ".dek")
        libraries[entry.path()] = testing::TempFolder::ReadFile(entry.path());
    }
    return libraries;
  }

 private:
  testing::TempFolder folder_;
};

TEST(WholeRunOnQt, AWholeRunWithItsWindowsAnsweredChangesTheLibraries) {
  DemoInstaller demo(XXJ_ANSWERING_INSTALLER);
  const auto before = demo.Libraries();
  ASSERT_FALSE(before.empty());

  const ToolResult run =
      // Without a display the report is not handed to a desktop's viewer.
      RunShell(demo.Environment(false) + " QT_QPA_PLATFORM=offscreen XXJ_SCREENSHOT_DIR=" +
               ShellQuote(XXJ_SCREENSHOT_DIR) + " " + ShellQuote(demo.Installer().string()));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The selection window with both packages, the progress window during an
  // import with a library's name, and the summary box at the end.
  EXPECT_NE(run.output.find("selection: 信息价自动导入工具"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("  row: "), run.output.rfind("  row: ")) << run.output;
  EXPECT_NE(run.output.find("progress: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("box: 提示: 有2个信息价文件已经安装!"), std::string::npos)
      << run.output;
  // The report it saved, shown in a window of its own and readable: no
  // desktop handler is asked to guess its GBK.
  EXPECT_NE(run.output.find("report: temp.txt: 导入："), std::string::npos) << run.output;

  const auto after = demo.Libraries();
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [path, bytes] : before) EXPECT_NE(after.at(path), bytes) << path;
  const std::string report =
      testing::TempFolder::ReadFile(demo.Installer().parent_path() / "temp.txt");
  EXPECT_EQ(report.rfind(Gbk("导入："), 0), 0u) << Utf8FromGbk(report);
  // The unpacked packages are gone with the run.
  for (const auto& entry : fs::directory_iterator(demo.Tmp()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("xxjInstal")) << entry.path();
}

TEST(WholeRunOnQt, OnAnXServerTheInstallerShowsItsSelectionWindow) {
  // scripts/deps installs both; a machine without them fails rather than skips.
  ASSERT_EQ(RunShell("command -v xvfb-run && command -v xwininfo").exitCode, 0)
      << "xvfb-run or xwininfo missing";
  DemoInstaller demo(testing::ToolPath("xxjinstall").string());
  // Started as a user would, without --console, on a display of its own;
  // the windows are listed by their titles once the selection window is up.
  const std::string session = demo.Environment(true) + " " + ShellQuote(demo.Installer().string()) +
                              " & pid=$!\n" +
                              // Window titles are printed in UTF-8 only in a UTF-8 locale.
                              "export LC_ALL=C.UTF-8\n"
                              "for i in $(seq 150); do\n"
                              "  xwininfo -root -tree | grep -q '信息价自动导入工具' && break\n"
                              "  sleep 0.2\n"
                              "done\n"
                              "xwininfo -root -tree | grep '\"'\n"
                              "kill $pid; wait $pid\n";
  const ToolResult run =
      // The search for a free display starts at a number of this process's
      // own, so runs side by side do not race for the same one.
      RunShell("xvfb-run -a -n " + std::to_string(100 + getpid() % 500) +
               " -s '-screen 0 1024x768x24 -nolisten tcp' sh -c " + ShellQuote(session));
  EXPECT_NE(run.output.find("\"信息价自动导入工具\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\"自动导入信息价文件\""), std::string::npos) << run.output;
  // 669 × 510, centred on the 1024 × 768 screen.
  EXPECT_NE(run.output.find("669x510+177+129"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace xxj
