#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <vector>

namespace xxj::testing {
namespace {

constexpr UINT kTickMilliseconds = 50;
constexpr int kTicksBeforeGivingUp = 200;

std::function<void(HWND)> pendingAction;
int ticksWaited = 0;

HWND ShownDialogOfThisThread() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM result) -> BOOL {
        wchar_t windowClass[16] = {};
        GetClassNameW(window, windowClass, 16);
        if (std::wstring(windowClass) != L"#32770" || !IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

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
  UpdateWindow(dialog);
  const std::function<void(HWND)> action = std::move(pendingAction);
  pendingAction = nullptr;
  action(dialog);
}

void WriteBitmap(const std::string& path, int width, int height, const std::vector<uint8_t>& bgr) {
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;  // bottom-up rows, as GetDIBits gives them
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = static_cast<DWORD>(file.bfOffBits + bgr.size());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(reinterpret_cast<const char*>(bgr.data()), static_cast<std::streamsize>(bgr.size()));
}

}  // namespace

std::string SaveScreenshot(HWND window, const std::string& name) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT frame;
  GetWindowRect(window, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  const HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
  SelectObject(memory, previous);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  std::vector<uint8_t> pixels(stride * static_cast<size_t>(height));
  const int rows = GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info,
                             DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (rows != height) return {};
  CreateDirectoryA(XXJ_SCREENSHOT_DIR, nullptr);
  const std::string path = std::string(XXJ_SCREENSHOT_DIR) + "/" + name + ".bmp";
  WriteBitmap(path, width, height, pixels);
  return path;
}

void WhenModalShown(std::function<void(HWND window)> action) {
  pendingAction = std::move(action);
  ticksWaited = 0;
  SetTimer(nullptr, 0, kTickMilliseconds, &OnTick);
}

void PressKey(WORD key) {
  HWND focus = GetFocus();
  PostMessageW(focus, WM_KEYDOWN, key, 1);
  PostMessageW(focus, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
}

void Click(HWND button) {
  // The button's own click: pressed and released over it.
  RECT bounds;
  GetClientRect(button, &bounds);
  const LPARAM centre = MAKELPARAM(bounds.right / 2, bounds.bottom / 2);
  PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, centre);
  PostMessageW(button, WM_LBUTTONUP, 0, centre);
}

RECT ClientRectIn(HWND child) {
  RECT bounds;
  GetWindowRect(child, &bounds);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

SIZE ClientSize(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  return {client.right, client.bottom};
}

}  // namespace xxj::testing
