// Hidden and system as Wine keeps them: in an extended attribute of the file.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <filesystem>

#include "platform/Machine.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::TestPrefix;

class DosAttributeFiles : public ::testing::Test {
 protected:
  TestPrefix prefix;
  Machine& machine = prefix.GetMachine();
};

TEST_F(DosAttributeFiles, HiddenAndSystemLiveInTheDosAttribute) {
  const fs::path file = prefix.WriteFile("h.txt", "");
  // Installations keep hidden and system in extended attributes: a test
  // machine whose temporary folder has none cannot check them, so it fails.
  ASSERT_EQ(setxattr(file.c_str(), "user.probe", "1", 1, 0), 0)
      << "the temporary folder " << file.parent_path()
      << " has no user extended attributes: set TMPDIR to a file system that has them";
  ASSERT_TRUE(machine.SetFileAttributes("C:\\h.txt", kFileAttributeHidden | kFileAttributeSystem));
  EXPECT_EQ(machine.GetFileAttributes("C:\\h.txt"),
            kFileAttributeHidden | kFileAttributeSystem | kFileAttributeArchive);
  char value[16] = {};
  ASSERT_EQ(getxattr(file.c_str(), "user.DOSATTRIB", value, sizeof value), 3);
  EXPECT_EQ(std::string(value, 3), "0x6");
  ASSERT_TRUE(machine.SetFileAttributes("C:\\h.txt", kFileAttributeNormal));
  EXPECT_EQ(machine.GetFileAttributes("C:\\h.txt"), kFileAttributeArchive);
  EXPECT_LT(getxattr(file.c_str(), "user.DOSATTRIB", value, sizeof value), 0);
}

}  // namespace
}  // namespace xxj
