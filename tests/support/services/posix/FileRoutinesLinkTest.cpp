// Symbolic links, as a Wine prefix holds them (Windows keeps such links
// from users without a privilege).
#include <gtest/gtest.h>

#include <filesystem>

#include "support/services/FileRoutines.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::TestPrefix;

// Members are built in declaration order, so machine binds to the machine of a prefix that already
// exists.
class FileRoutinesLinks : public ::testing::Test {
 protected:
  TestPrefix prefix;
  Machine& machine = prefix.GetMachine();
};

TEST_F(FileRoutinesLinks, DeleteFolderTreeRemovesLinksNotWhatTheyName) {
  // Two folders outside the tree serve as link targets; the file is made read-only through the
  // machine, so any change to its attributes would show.
  const fs::path outside = prefix.WriteFile("outside/keep.txt", "x").parent_path();
  const fs::path outsideFile = prefix.WriteFile("outside2/file.txt", "x");
  ASSERT_TRUE(machine.SetFileAttributes("C:\\outside2\\file.txt", kFileAttributeReadOnly));
  prefix.WriteFile("t/a.txt", "x");
  fs::create_directory_symlink(outside, prefix.DriveC() / "t" / "linkdir");
  fs::create_symlink(outsideFile, prefix.DriveC() / "t" / "linkfile");
  fs::create_directory_symlink(outside, prefix.DriveC() / "linked");

  // C:\t holds links to a folder and to a file, and C:\linked is itself a link; both deletions
  // must remove only the links, leaving targets, contents and the read-only attribute as they
  // were.
  DeleteFolderTree(machine, "C:\\t", true);
  DeleteFolderTree(machine, "C:\\linked", true);
  // symlink_status does not follow links, so a link left behind would still count as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(prefix.DriveC() / "t")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(prefix.DriveC() / "linked")));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_TRUE(fs::exists(outsideFile));
  EXPECT_TRUE(machine.GetFileAttributes("C:\\outside2\\file.txt") & kFileAttributeReadOnly);
}

}  // namespace
}  // namespace xxj
