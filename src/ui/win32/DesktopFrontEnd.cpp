// The Windows build has no windows of its own yet: every run is on the console.
#include "ui/DesktopFrontEnd.h"

namespace xxj {

std::optional<int> RunOnDesktop(Machine& /*machine*/, int& /*argc*/, char** /*argv*/,
                                const DesktopRequest& /*request*/) {
  return std::nullopt;
}

}  // namespace xxj
