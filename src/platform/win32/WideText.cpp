#include "platform/win32/WideText.h"

namespace xxj {

std::string WindowsErrorText(DWORD error) {
  // The reason callers look for, in Windows' own words whatever the
  // language of the system's messages.
  if (error == ERROR_SHARING_VIOLATION)
    return "The process cannot access the file because it is being used by another process.";
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer != nullptr ? buffer : L"", length);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  if (text.empty()) return "Windows error " + std::to_string(error);
  return GbkFromWide(text);
}

}  // namespace xxj
