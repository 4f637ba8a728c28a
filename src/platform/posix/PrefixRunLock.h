#pragma once
// The Wine prefix as a whole: whether it can hold installations at all, and
// the claim one installer run holds on it so that a second run on the same
// prefix does not start.

#include <string>

#include "platform/Machine.h"

namespace xxj {

// Why the prefix (a Unix path) cannot hold installations: it does not exist,
// or it has no "system.reg" because Wine never ran in it. GBK, naming the
// path; empty when it can.
std::string PrefixUnusableReason(const std::string& prefixUnixPath);

// Claims the prefix with an OS file lock on a file inside it, held for the
// life of the lock object and dropped by the kernel when the process dies.
// The file is removed when the lock is released.
RunClaim ClaimPrefixRun(const std::string& prefixUnixPath);

}  // namespace xxj
