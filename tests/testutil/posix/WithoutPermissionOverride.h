#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace xxj::testing {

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

}  // namespace xxj::testing
