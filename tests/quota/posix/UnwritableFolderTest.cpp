// A library whose folder takes no new file cannot be replaced: the save
// refuses as it does for a read-only library.

#include <gtest/gtest.h>

#include <filesystem>

#include "quota/ProjectTestSupport.h"
#include "testutil/TestPrefix.h"
#include "testutil/posix/WithoutPermissionOverride.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;

using testing::WithoutPermissionOverride;

TEST(UnwritableFolder, RefusesTheSaveAndKeepsTheLibrary) {
  const std::string library = "C:\\dek\\a.Dek";
  xxj::testing::TestPrefix prefix;
  xxj::testing::TapMachine tap(prefix.GetMachine());
  tap.ForceDirectories("C:\\dek\\");
  xxj::testing::LibraryBuilder()
      .Add("TXXJ", xxj::testing::PriceRow(1, 2024, 10))
      .Write(tap, library);
  const fs::path folder = prefix.DriveC() / "dek";
  fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  {
    WithoutPermissionOverride asUser;
    xxj::testing::ExpectSaveRefused(tap, library, folder);
  }
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
}

}  // namespace
}  // namespace xxj
