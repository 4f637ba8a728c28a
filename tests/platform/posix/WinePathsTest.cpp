/*
 * Checks how Windows paths map to the prefix. WinePaths::Normalize is tested as pure text against
 * a given current folder. A Machine over a TestPrefix resolves path components in any letter case
 * under dosdevices, takes relative paths from its current folder, maps Unix paths back to a drive
 * letter or Z:, shows paths in messages, and finds its temp and executable paths. The last test
 * covers a machine whose prefix folder is missing.
 */
#include "platform/posix/WinePaths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/posix/WineMachine.h"
#include "support/base/TextEncoding.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::TestPrefix;

TEST(WinePathsNormalize, ExpandsEveryFormAgainstTheCurrentFolder) {
  const struct {
    const char* path;
    const char* full;
  } cases[] = {
      {"C:\\A\\b.txt", "C:\\A\\b.txt"},
      {"c:/a/./b/../c.txt", "C:\\a\\c.txt"},
      {"..\\深圳\\定额库\\", "C:\\xxjInstal\\深圳\\定额库\\"},
      {"sub\\file.dek", "C:\\xxjInstal\\bin\\sub\\file.dek"},
      {"\\Windows\\", "C:\\Windows\\"},
      {"c:x.ini", "C:\\xxjInstal\\bin\\x.ini"},
      {"d:x.ini", "D:\\x.ini"},
      {"C:\\..\\..\\a", "C:\\a"},
      {"C:\\\\a\\\\\\b", "C:\\a\\b"},
      {"\\\\?\\C:\\long\\path", "C:\\long\\path"},
      {"\\\\server\\share\\x", ""},
      {"z:\\", "Z:\\"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WinePaths::Normalize(c.path, "C:\\xxjInstal\\bin"), c.full) << c.path;
  }
}

// machine is bound to prefix when it is made, so prefix must stay declared first; members are made
// in declaration order.
class MachinePaths : public ::testing::Test {
 protected:
  TestPrefix prefix;
  Machine& machine = prefix.GetMachine();
};

TEST_F(MachinePaths, ResolvesComponentsWhoseCaseDiffers) {
  // The file is written as xxjInstal/Sub/File.txt and then looked up in other letter cases.
  const fs::path file = prefix.WriteFile("xxjInstal/Sub/File.txt", "x");
  EXPECT_TRUE(machine.FileExists("C:\\XXJINSTAL\\sub\\FILE.TXT"));
  EXPECT_TRUE(machine.DirectoryExists("c:/xxjinstal/SUB/"));
  // fs::equivalent compares the files themselves. ToUnixPath goes through dosdevices/c:, as the
  // next check shows, while WriteFile may name the same file by another path.
  EXPECT_TRUE(fs::equivalent(machine.ToUnixPath("C:\\XXJINSTAL\\sub\\FILE.TXT"), file));
  // A missing name keeps the caller's spelling below the part that exists.
  EXPECT_EQ(machine.ToUnixPath("C:\\XXJINSTAL\\New\\A.txt"),
            (prefix.Path() / "dosdevices/c:/xxjInstal/New/A.txt").string());
  // Matching ignores case but still needs the name to exist.
  EXPECT_FALSE(machine.FileExists("C:\\xxjInstal\\Sub\\Other.txt"));
}

TEST_F(MachinePaths, ResolvesRelativeChinesePathsFromTheCurrentFolder) {
  prefix.WriteFile("xxjInstal/深圳/定额库/A.Dek", "x");
  fs::create_directories(prefix.DriveC() / "xxjInstal/bin");
  // The current folder keeps its trailing backslash, and relative GBK paths resolve against it.
  ASSERT_TRUE(machine.SetCurrentDirectory("C:\\xxjInstal\\bin\\"));
  EXPECT_EQ(machine.CurrentDirectory(), "C:\\xxjInstal\\bin\\");
  EXPECT_TRUE(machine.FileExists(Gbk("..\\深圳\\定额库\\a.dek")));
  EXPECT_TRUE(machine.DirectoryExists(Gbk("..\\深圳\\定额库\\")));
  // FullPath only rewrites the text: it keeps the caller's "a.dek" although the file on disk is
  // "A.Dek".
  EXPECT_EQ(machine.FullPath(Gbk("..\\深圳\\定额库\\a.dek")),
            Gbk("C:\\xxjInstal\\深圳\\定额库\\a.dek"));
  // A failed SetCurrentDirectory leaves the current folder unchanged, as the check at the end of
  // the test shows.
  EXPECT_FALSE(machine.SetCurrentDirectory("C:\\missing\\"));
  EXPECT_FALSE(machine.DirectoryExists(""));
  EXPECT_FALSE(machine.FileExists(""));
  EXPECT_EQ(machine.CurrentDirectory(), "C:\\xxjInstal\\bin\\");
}

// A Unix path under drive_c, or under dosdevices/c:, maps to C:; any other path maps to Z:. A
// trailing slash becomes a trailing backslash, and non-ASCII names come back in GBK.
TEST_F(MachinePaths, ShowsUnixPathsUnderTheirDriveElseZ) {
  prefix.WriteFile("xxjInstal/a.txt", "x");
  EXPECT_EQ(machine.FromUnixPath((prefix.DriveC() / "xxjInstal/a.txt").string()),
            "C:\\xxjInstal\\a.txt");
  EXPECT_EQ(machine.FromUnixPath((prefix.Path() / "dosdevices/c:/xxjInstal/").string()),
            "C:\\xxjInstal\\");
  EXPECT_EQ(machine.FromUnixPath(prefix.DriveC().string()), "C:\\");
  EXPECT_EQ(machine.FromUnixPath("/usr/lib/"), "Z:\\usr\\lib\\");
  EXPECT_EQ(machine.FromUnixPath("/"), "Z:\\");
  fs::create_directories(prefix.DriveC() / "深圳");
  EXPECT_EQ(machine.FromUnixPath((prefix.DriveC() / "深圳").string()), Gbk("C:\\深圳"));
}

// Messages name a Linux file by its Linux path, a file of a drive of the
// prefix by its Windows path, whichever way the path reached them.
TEST_F(MachinePaths, MessagesShowLinuxFilesByTheirLinuxPath) {
  // cDriveAsZ names a file in drive C through Z:, which is the Unix path with backslashes.
  // ShownPath still shows it by its C: path, while Z: paths outside the drives appear as Linux
  // paths, with ".." resolved.
  fs::create_directories(prefix.DriveC() / "深圳");
  std::string cDriveAsZ = "Z:" + (prefix.DriveC() / "深圳" / "a.xxj").string();
  std::replace(cDriveAsZ.begin(), cDriveAsZ.end(), '/', '\\');
  const struct {
    std::string path;
    std::string shown;
  } cases[] = {
      {"Z:\\tmp\\xxjinstall", "/tmp/xxjinstall"},
      {"z:\\usr\\..\\tmp\\价格.xxj", "/tmp/价格.xxj"},
      {"Z:\\", "/"},
      {"C:\\深圳\\a.xxj", "C:\\深圳\\a.xxj"},
      {cDriveAsZ, "C:\\深圳\\a.xxj"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utf8FromGbk(machine.ShownPath(Gbk(c.path))), c.shown) << c.path;
}

// The test sets TMPDIR inside drive C and expects it shown as C:\Temp\. Without TMPDIR the temp
// path is /tmp, shown as Z:\tmp\. The caller's TMPDIR is restored at the end.
TEST_F(MachinePaths, TempPathFollowsTmpdirAndEndsWithBackslash) {
  const char* saved = std::getenv("TMPDIR");
  const std::string savedValue = saved != nullptr ? saved : "";
  fs::create_directories(prefix.DriveC() / "Temp");
  setenv("TMPDIR", (prefix.DriveC() / "Temp").c_str(), 1);
  EXPECT_EQ(machine.TempPath(), "C:\\Temp\\");
  unsetenv("TMPDIR");
  EXPECT_EQ(machine.TempPath(), "Z:\\tmp\\");
  if (saved != nullptr) setenv("TMPDIR", savedValue.c_str(), 1);
}

// The running test binary is named by a Windows path, and ToUnixPath on that path leads back to
// the file that /proc/self/exe points to.
TEST_F(MachinePaths, ExecutablePathMapsBackToTheRunningProgram) {
  const std::string exe = machine.ExecutablePath();
  EXPECT_TRUE(exe.ends_with("\\test_platform")) << exe;
  EXPECT_TRUE(fs::equivalent(machine.ToUnixPath(exe), fs::read_symlink("/proc/self/exe")));
}

// With no prefix folder, C: resolves to nothing: ToUnixPath gives "", lookups fail and FindFiles
// is empty. Z: still maps onto the Unix root.
TEST(MissingPrefix, IsAnEmptyMachineWithOnlyZ) {
  testing::TempFolder folder;
  const auto machine = NewWineMachine((folder.Path() / "no-such-prefix").string());
  EXPECT_EQ(machine->ToUnixPath("C:\\xxjInstal\\"), "");
  EXPECT_FALSE(machine->DirectoryExists("C:\\"));
  EXPECT_FALSE(machine->FileExists("C:\\xxjInstal\\a.txt"));
  EXPECT_TRUE(machine->FindFiles("C:\\*.*").empty());
  EXPECT_TRUE(machine->DirectoryExists("Z:\\tmp"));
  EXPECT_EQ(machine->ToUnixPath("Z:\\tmp\\x"), "/tmp/x");
  std::string error;
  // A failed open returns nullptr and fills the error text.
  EXPECT_EQ(machine->OpenFile("C:\\a.txt", FileAccess::ReadWrite, kShareNone,
                              FileDisposition::CreateAlways, &error),
            nullptr);
  EXPECT_FALSE(error.empty());
  // Both hives give nullptr, since no registry files exist.
  EXPECT_EQ(machine->OpenRegistryKey(RegistryHive::LocalMachine, "\\SOFTWARE\\Velmora\\",
                                     RegistryView::Bits32),
            nullptr);
  EXPECT_EQ(machine->OpenRegistryKey(RegistryHive::CurrentUser, "Software", RegistryView::Native),
            nullptr);
}

}  // namespace
}  // namespace xxj
