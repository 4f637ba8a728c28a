#pragma once
// What the tests of the Win32 windows share: screenshots for a person to
// look at, and acting on a modal window from inside its own message loop.

#include <windows.h>

#include <functional>
#include <string>

namespace xxj::testing {

// Saves what the screen shows of window (frame included) as a BMP file in
// the build's screenshots folder and returns its path; empty when it could
// not be saved.
std::string SaveScreenshot(HWND window, const std::string& name);

// Runs action on the next modal window of this thread that is shown (a
// message box, the selection dialog), once it is visible and painted. A
// window that never shows fails the test and ends the wait after a few
// seconds.
void WhenModalShown(std::function<void(HWND window)> action);

// Input as the user gives it: a key pressed and released on the focused
// control, a click on a button.
void PressKey(WORD key);
void Click(HWND button);

// The rectangle of a child window in its parent's client pixels.
RECT ClientRectIn(HWND child);
// The client size of a window.
SIZE ClientSize(HWND window);

}  // namespace xxj::testing
