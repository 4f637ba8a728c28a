/*
 * Lets a test act on a modal window from inside that window's own message loop. WhenModalShown
 * stores one action in file-global state and starts a thread timer. Each tick, run by whatever
 * loop is pumping (the modal one included), looks for a visible dialog-class window of this
 * thread, then hands it to the action once. The wait ends after kTicksBeforeGivingUp ticks. Click
 * and PressKey post their messages, so they take effect only after the action has returned to the
 * loop.
 */
#include "Win32TestSupport.h"

#include "WindowImage.h"

#include <gtest/gtest.h>

namespace xxj::testing {
namespace {

// With 200 ticks of 50 ms each, a window that never shows fails the test after about 10 seconds.
constexpr UINT kTickMilliseconds = 50;
constexpr int kTicksBeforeGivingUp = 200;

// Shared by WhenModalShown and OnTick. A later WhenModalShown replaces an action that has not yet
// run.
std::function<void(HWND)> pendingAction;
int ticksWaited = 0;

// EnumThreadWindows callback. "#32770" is the system dialog class that message boxes and dialog
// boxes use. Returning FALSE stops the enumeration at the first visible one, which is written
// through result. Longer class names are cut to 16 characters and so never match.
BOOL CALLBACK KeepShownDialog(HWND window, LPARAM result) {
  wchar_t windowClass[16] = {};
  GetClassNameW(window, windowClass, 16);
  if (std::wstring(windowClass) != L"#32770" || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(result) = window;
  return FALSE;
}

HWND ShownDialogOfThisThread() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &KeepShownDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

// The timer is killed and pendingAction is moved out and cleared before the action runs. That lets
// the action call WhenModalShown again for the next window without its new action being wiped.
void CALLBACK OnTick(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = ShownDialogOfThisThread();
  if (dialog == nullptr) {
    if (++ticksWaited < kTicksBeforeGivingUp) return;
    KillTimer(nullptr, timer);
    ADD_FAILURE() << "no modal window was shown";
    pendingAction = nullptr;
    return;
  }
  KillTimer(nullptr, timer);
  // Paints any invalid region first, so the action sees the window drawn and not just shown.
  UpdateWindow(dialog);
  const std::function<void(HWND)> action = std::move(pendingAction);
  pendingAction = nullptr;
  action(dialog);
}

}  // namespace

std::string SaveScreenshot(HWND window, const std::string& name) {
  // The result is unchecked: an existing folder makes this fail harmlessly, and any real failure
  // shows up as SaveWindowImage returning false, which gives an empty path.
  CreateDirectoryA(XXJ_SCREENSHOT_DIR, nullptr);
  const std::string path = std::string(XXJ_SCREENSHOT_DIR) + "/" + name + ".bmp";
  return SaveWindowImage(window, path) ? path : std::string();
}

void WhenModalShown(std::function<void(HWND window)> action) {
  pendingAction = std::move(action);
  ticksWaited = 0;
  SetTimer(nullptr, 0, kTickMilliseconds, &OnTick);
}

void PressKey(WORD key) {
  HWND focus = GetFocus();
  // lParam 1 is a repeat count of one. On key-up, bit 30 marks the key as previously down and bit
  // 31 marks a release.
  PostMessageW(focus, WM_KEYDOWN, key, 1);
  PostMessageW(focus, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
}

void Click(HWND button) {
  // The button's own click: pressed and released over it.
  RECT bounds;
  GetClientRect(button, &bounds);
  // The centre of the button's client area, in client coordinates as mouse messages expect.
  const LPARAM centre = MAKELPARAM(bounds.right / 2, bounds.bottom / 2);
  PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, centre);
  PostMessageW(button, WM_LBUTTONUP, 0, centre);
}

RECT ClientRectIn(HWND child) {
  RECT bounds;
  GetWindowRect(child, &bounds);
  // A null source means screen coordinates. The RECT is treated as its two corner POINTs and
  // mapped into the parent's client area.
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

SIZE ClientSize(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  // A client rect always starts at 0,0, so right and bottom are the width and height.
  return {client.right, client.bottom};
}

}  // namespace xxj::testing
