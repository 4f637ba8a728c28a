// A library whose folder takes no new file cannot be replaced: the save
// refuses as it does for a read-only library.

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>

#include "quota/ProjectTestSupport.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;

// Root passes folder permissions through a capability of its thread; without
// it a folder without write permission refuses new files to root as well, as
// it does to the users the installer runs as.
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride() { Set(false); }
  ~WithoutPermissionOverride() { Set(true); }
  WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
  WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

 private:
  static void Set(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return;
    const uint32_t bit = 1u << CAP_DAC_OVERRIDE;
    data[0].effective =
        on ? data[0].effective | (data[0].permitted & bit) : data[0].effective & ~bit;
    syscall(SYS_capset, &header, data);
  }
};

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
