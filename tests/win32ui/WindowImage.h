#pragma once
// A picture of a window as the screen shows it, for a person to look at.

#include <windows.h>

#include <string>

namespace xxj::testing {

// Saves what the screen shows of window (frame included) as a 24-bit BMP
// file at path; false when it could not.
bool SaveWindowImage(HWND window, const std::string& path);

}  // namespace xxj::testing
