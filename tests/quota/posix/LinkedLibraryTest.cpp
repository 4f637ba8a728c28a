// A library reached through a symbolic link, as a prefix's folders may be.

#include <gtest/gtest.h>

#include <filesystem>

#include "quota/SafeSaveFixture.h"

namespace xxj {
namespace {

using LinkedLibrary = testing::SafeSaveTest;

// The save goes into the file the link points at, and the link stays.
TEST_F(LinkedLibrary, IsSavedIntoItsTargetAndTheLinkStays) {
  BuildLibrary(20);
  namespace fs = std::filesystem;
  const fs::path target = prefix_.DriveC() / "dek" / "a.Dek";
  fs::create_directories(prefix_.DriveC() / "lib");
  fs::create_symlink(target, prefix_.DriveC() / "lib" / "a.Dek");
  {
    TDekProject project(tap_, nullptr);
    project.Open("C:\\lib\\a.Dek");
    project.GetTXXJs()->At<TDek_TXXJ>(0)->SetFloatValue(TDek_TXXJ::JAN, 4321);
    project.SetModified(true);
    project.Save();
  }
  ASSERT_TRUE(fs::is_symlink(prefix_.DriveC() / "lib" / "a.Dek"));
  EXPECT_EQ(fs::read_symlink(prefix_.DriveC() / "lib" / "a.Dek"), target);
  TDekProject saved(tap_, nullptr);
  saved.Open(kLibrary);
  EXPECT_EQ(saved.GetTXXJs()->At<TDek_TXXJ>(0)->GetFloatValue(TDek_TXXJ::JAN), 4321);
  EXPECT_EQ(FolderEntries("dek"), std::vector<std::string>{"a.Dek"});
  EXPECT_EQ(FolderEntries("lib"), std::vector<std::string>{"a.Dek"});
}

}  // namespace
}  // namespace xxj
