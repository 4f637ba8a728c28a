/*
 * Checks the file helpers on Windows-style paths, run against a test prefix whose drive C is a
 * temporary folder. They cover splitting paths, listing files by extension, adding a trailing
 * backslash, deleting folder trees, reading the personal folder from the registry, platform
 * folders and GUIDs, and resolving relative names. Several cases put a GBK character whose trail
 * byte is a backslash into a path, to check that it is not taken as a separator.
 */
#include "support/services/FileRoutines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

#include "support/base/TextEncoding.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::TestPrefix;

// Turns a list into a set so that listings can be compared without regard to order.
std::set<std::string> AsSet(const std::vector<std::string>& list) {
  return {list.begin(), list.end()};
}

// A double-byte GBK character whose trail byte is "\" (0x5C).
const std::string kTrailBackslash = "\x95\x5C";

class FileRoutinesTest : public ::testing::Test {
 protected:
  TestPrefix prefix;
  Machine& machine = prefix.GetMachine();
};

TEST(FilePathParts, SplitAtTheLastBackslashOrColonOutsideGbkCharacters) {
  EXPECT_EQ(ExtractFilePath("C:\\Host\\Bin\\h.exe"), "C:\\Host\\Bin\\");
  EXPECT_EQ(ExtractFileName("C:\\Host\\Bin\\h.exe"), "h.exe");
  EXPECT_EQ(ExtractFilePath("C:h.exe"), "C:");
  EXPECT_EQ(ExtractFileName("C:h.exe"), "h.exe");
  EXPECT_EQ(ExtractFilePath("h.exe"), "");
  EXPECT_EQ(ExtractFileName("h.exe"), "h.exe");
  // The 0x5C inside kTrailBackslash is a trail byte, so the last separator is the one after C:.
  const std::string file = "C:\\A" + kTrailBackslash + "b.exe";
  EXPECT_EQ(ExtractFilePath(file), "C:\\");
  EXPECT_EQ(ExtractFileName(file), "A" + kTrailBackslash + "b.exe");
}

// Extensions match regardless of case, a folder named like a match is not listed, and results are
// appended after whatever the list already holds; the return value counts only the files added.
TEST_F(FileRoutinesTest, FindFilesListsFilesOfFolderThenSubfolders) {
  for (const char* file : {"pk/a.xxj", "pk/b.XXJ", "pk/c.txt", "pk/sub/d.xxj",
                           "pk/sub/deeper/e.xxj", "pk/sub/f.txt", "pk/zz/g.xxj"})
    prefix.WriteFile(file, "x");
  fs::create_directories(prefix.DriveC() / "pk" / "dir.xxj");

  std::vector<std::string> list{"kept"};
  EXPECT_EQ(FindFiles(prefix.GetMachine(), "C:\\pk", ".xxj", list, false), 2);
  EXPECT_EQ(list[0], "kept");
  EXPECT_EQ(AsSet({list.begin() + 1, list.end()}),
            (std::set<std::string>{"C:\\pk\\a.xxj", "C:\\pk\\b.XXJ"}));

  list.clear();
  // A trailing backslash on the folder is accepted; recursion adds d, e and g, giving five.
  EXPECT_EQ(FindFiles(prefix.GetMachine(), "C:\\pk\\", ".xxj", list, true), 5);
  EXPECT_EQ(AsSet({list.begin(), list.begin() + 2}),
            (std::set<std::string>{"C:\\pk\\a.xxj", "C:\\pk\\b.XXJ"}));
  // Each folder's files come before those of its own subfolders.
  const auto at = [&](const std::string& path) {
    // Yields list.size() for a path not in the list, so the checks below also prove that each path
    // was found.
    return std::find(list.begin(), list.end(), path) - list.begin();
  };
  EXPECT_LT(at("C:\\pk\\sub\\d.xxj"), at("C:\\pk\\sub\\deeper\\e.xxj"));
  EXPECT_LT(at("C:\\pk\\sub\\deeper\\e.xxj"), static_cast<long>(list.size()));
  EXPECT_LT(at("C:\\pk\\zz\\g.xxj"), static_cast<long>(list.size()));

  list.clear();
  // An empty extension lists every file, c.txt included.
  EXPECT_EQ(FindFiles(prefix.GetMachine(), "C:\\pk", "", list, false), 3);
  EXPECT_EQ(AsSet(list),
            (std::set<std::string>{"C:\\pk\\a.xxj", "C:\\pk\\b.XXJ", "C:\\pk\\c.txt"}));

  list.clear();
  EXPECT_EQ(FindFiles(prefix.GetMachine(), "C:\\missing", ".xxj", list, true), 0);
  EXPECT_TRUE(list.empty());
}

TEST_F(FileRoutinesTest, FindFilesSkipsSystemFiles) {
  prefix.WriteFile("pk/a.xxj", "x");
  prefix.WriteFile("pk/sys.xxj", "x");
  ASSERT_TRUE(machine.SetFileAttributes("C:\\pk\\sys.xxj", kFileAttributeSystem));
  ASSERT_TRUE(machine.GetFileAttributes("C:\\pk\\sys.xxj") & kFileAttributeSystem)
      << "the temporary folder keeps no extended attributes: set TMPDIR to one that does";
  std::vector<std::string> list;
  EXPECT_EQ(FindFiles(prefix.GetMachine(), "C:\\pk", "", list, false), 1);
  EXPECT_EQ(list, std::vector<std::string>{"C:\\pk\\a.xxj"});
}

// An empty path stays empty rather than becoming a lone backslash.
TEST(WithTrailingBackslash, AppendsOnlyWhenMissing) {
  const struct {
    std::string path, result;
  } cases[] = {
      {"", ""},
      {"C:\\a", "C:\\a\\"},
      {"C:\\a\\", "C:\\a\\"},
      {"C:", "C:\\"},
      // The last byte is "\" but it is half of a double-byte character.
      {"C:\\" + kTrailBackslash, "C:\\" + kTrailBackslash + "\\"},
      {"C:\\" + kTrailBackslash + "\\", "C:\\" + kTrailBackslash + "\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithTrailingBackslash(c.path), c.result) << c.path;
}

TEST_F(FileRoutinesTest, DeleteFolderTreeRemovesEverything) {
  for (const char* file :
       {"t/a.xxj", "t/sub/b.xxj", "t/sub/deeper/c.txt", "t/ro.txt", "t/sub/ro.txt"})
    prefix.WriteFile(file, "x");
  fs::create_directories(prefix.DriveC() / "t" / "empty");
  ASSERT_TRUE(machine.SetFileAttributes("C:\\t\\ro.txt", kFileAttributeReadOnly));
  ASSERT_TRUE(machine.SetFileAttributes("C:\\t\\sub\\ro.txt", kFileAttributeReadOnly));

  // With reset set, read-only flags are cleared first, so every file, the empty subfolder and the
  // top folder itself are removed.
  DeleteFolderTree(prefix.GetMachine(), "C:\\t", true);
  EXPECT_FALSE(fs::exists(prefix.DriveC() / "t"));
}

TEST_F(FileRoutinesTest, DeleteFolderTreeWithoutResetKeepsReadOnlyFiles) {
  for (const char* file : {"t/a.xxj", "t/sub/b.xxj", "t/ro.txt", "t/keep/ro.txt"})
    prefix.WriteFile(file, "x");
  ASSERT_TRUE(machine.SetFileAttributes("C:\\t\\ro.txt", kFileAttributeReadOnly));
  ASSERT_TRUE(machine.SetFileAttributes("C:\\t\\keep\\ro.txt", kFileAttributeReadOnly));

  // Without reset, read-only files stay and so do the folders holding them, while sub, which has
  // no such file, is removed whole.
  DeleteFolderTree(prefix.GetMachine(), "C:\\t\\", false);
  const fs::path t = prefix.DriveC() / "t";
  EXPECT_TRUE(fs::exists(t / "ro.txt"));
  EXPECT_TRUE(fs::exists(t / "keep" / "ro.txt"));
  EXPECT_FALSE(fs::exists(t / "a.xxj"));
  EXPECT_FALSE(fs::exists(t / "sub"));

  // Nothing to do for an empty name or a missing folder.
  DeleteFolderTree(prefix.GetMachine(), "", true);
  DeleteFolderTree(prefix.GetMachine(), "C:\\missing", true);
  // ro.txt still being there shows that neither call deleted anything.
  EXPECT_TRUE(fs::exists(t / "ro.txt"));
}

TEST_F(FileRoutinesTest, PersonalFolderFromTheRegistry) {
  prefix.WriteUserReg({{"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                        "Personal", "C:\\users\\me\\文档"}});
  // The registry value is returned as GBK bytes.
  EXPECT_EQ(GetPersonalFolder(prefix.GetMachine()), Gbk("C:\\users\\me\\文档"));
}

TEST_F(FileRoutinesTest, PlatformValues) {
  // The temporary folder comes back ending in a backslash, and it exists.
  const std::string temp = GetTempDirectory(prefix.GetMachine());
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_TRUE(machine.DirectoryExists(temp)) << temp;

  // The application folder is the executable's own folder: a prefix of its path, ending in a
  // backslash, with no further backslash after it.
  const std::string folder = ApplicationFolder(prefix.GetMachine());
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  const std::string exe = machine.ExecutablePath();
  EXPECT_EQ(exe.substr(0, folder.size()), folder);
  EXPECT_EQ(exe.find('\\', folder.size()), std::string::npos);

  // A GUID comes in braces with upper-case hex in 8-4-4-4-12 groups, 38 characters in all, and two
  // calls give different values.
  const std::regex guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  const std::string a = NewGuidString(prefix.GetMachine());
  const std::string b = NewGuidString(prefix.GetMachine());
  EXPECT_EQ(a.size(), 38u);
  EXPECT_TRUE(std::regex_match(a, guid)) << a;
  EXPECT_NE(a, b);
}

// The base's folder part, up to its last backslash, is joined with a relative name, and a name
// with a drive ignores the base and drops ".." steps. A relative base folder leaves the name
// alone, and the trail byte in kTrailBackslash does not end the folder, so that base is cut back
// to C:\.
TEST_F(FileRoutinesTest, ResolveRelativeFile) {
  const struct {
    std::string base, name, result;
  } cases[] = {
      {"C:\\Host\\", "Dek\\a.mdb", "C:\\Host\\Dek\\a.mdb"},
      {"C:\\Host\\DekSetUp.ini", "a.mdb", "C:\\Host\\a.mdb"},
      {"C:\\Host\\", "D:\\Lib\\..\\a.mdb", "D:\\a.mdb"},
      {"\\\\srv\\share\\Host\\x.ini", "a.mdb", "\\\\srv\\share\\Host\\a.mdb"},
      {"Host\\", "a.mdb", "a.mdb"},
      {"", "a.mdb", "a.mdb"},
      {"C:\\" + kTrailBackslash + "x.ini", "a.mdb", "C:\\a.mdb"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ResolveRelativeFile(prefix.GetMachine(), c.base, c.name), c.result)
        << c.base << " + " << c.name;
}

}  // namespace
}  // namespace xxj
