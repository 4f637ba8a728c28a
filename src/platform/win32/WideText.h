#pragma once
// The machine's texts are GBK; the Windows API it calls takes UTF-16.

#include "platform/win32/WindowsApi.h"

#include <string>
#include <string_view>

#include "support/base/TextEncoding.h"

namespace xxj {

inline std::wstring Wide(std::string_view gbk) {
  const std::u16string units = Utf16FromGbk(gbk);
  return std::wstring(units.begin(), units.end());
}

inline std::string GbkFromWide(std::wstring_view wide) {
  return GbkFromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

// The system's text for an error code, without the line break it ends with.
std::string WindowsErrorText(DWORD error);

}  // namespace xxj
