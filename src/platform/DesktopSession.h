#pragma once
// Whether the desktop session the environment names can show windows. A
// GUI toolkit that cannot reach its display ends the program on the spot;
// asked first, the installer can fall back to the terminal instead.

#include <string>

namespace xxj {

// True when a desktop session is there to show windows on: DISPLAY or
// WAYLAND_DISPLAY is set.
bool DesktopAvailable();

// Why no window can be shown on the display named by WAYLAND_DISPLAY or
// DISPLAY (GBK, naming it); empty when one of them answers, or when
// QT_QPA_PLATFORM names a platform that needs neither.
std::string DesktopUnreachableReason();

}  // namespace xxj
