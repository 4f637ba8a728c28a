#pragma once
// The machine on Windows itself: files, registry, processes and libraries
// through the Windows API.

#include <memory>

#include "platform/Machine.h"

namespace xxj {

std::unique_ptr<Machine> NewWin32Machine();

}  // namespace xxj
