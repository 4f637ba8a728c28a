#pragma once
// Read access to the Windows registry.

#include <memory>
#include <string>

#include "platform/Machine.h"

namespace xxj {

// nullptr when the key does not exist or may not be read. View Bits32 is the
// 32-bit programs' view of a 64-bit Windows, where the host keeps its keys.
std::unique_ptr<RegistryKey> OpenWindowsRegistryKey(RegistryHive hive, const std::string& keyPath,
                                                    RegistryView view);

}  // namespace xxj
