/*
 * Takes a picture of a window by copying the screen pixels under its frame into a bitmap. It reads
 * them back as 24-bit bottom-up rows and writes them as a BMP file. Because the copy is taken from
 * the screen, anything overlapping the window appears in the picture. The window is repainted
 * first so the copy is current.
 */
#include "WindowImage.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace xxj::testing {
namespace {

// bgr must hold height rows, each padded to a multiple of 4 bytes, exactly as SaveWindowImage
// fills it. The file is written as the file header, then the info header, then the pixels.
bool WriteBitmap(const std::string& path, int width, int height, const std::vector<uint8_t>& bgr) {
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;  // bottom-up rows, as GetDIBits gives them
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  // Pixels start after the two headers: 14 + 40 = 54 bytes into the file.
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = static_cast<DWORD>(file.bfOffBits + bgr.size());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(reinterpret_cast<const char*>(bgr.data()), static_cast<std::streamsize>(bgr.size()));
  // A failed open or write leaves the stream bad, so the caller gets false.
  return out.good();
}

}  // namespace

bool SaveWindowImage(HWND window, const std::string& path) {
  // UPDATENOW makes the window and all its children paint before the copy, instead of whenever
  // their messages come round.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT frame;
  GetWindowRect(window, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // The bitmap is made compatible with the screen DC, because one compatible with a fresh memory
  // DC would be monochrome.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  const HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
  // The bitmap is put back out of the memory DC before GetDIBits reads it, since it must not be
  // selected into a DC while its bits are read.
  SelectObject(memory, previous);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  // Each 24-bit row is rounded up to a multiple of 4 bytes. For example, a width of 101 gives 303
  // bytes, which rounds to 304.
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  std::vector<uint8_t> pixels(stride * static_cast<size_t>(height));
  const int rows =
      GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // Nothing is written unless every row was read.
  return rows == height && WriteBitmap(path, width, height, pixels);
}

}  // namespace xxj::testing
