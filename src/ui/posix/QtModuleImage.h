#pragma once
// The Qt front end as a shared module, carried inside the installer: only a
// run that shows windows loads it, so a run on the terminal never maps Qt
// and the libraries it pulls in.

#include <span>

namespace xxj {

// The module's file image, as the build linked it.
std::span<const unsigned char> QtModuleImage();

}  // namespace xxj
