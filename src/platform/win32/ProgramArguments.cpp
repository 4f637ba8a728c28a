/*
 * Rebuilds the arguments as UTF-8 by splitting the process's UTF-16 command line. It falls back to
 * argv unchanged when the split fails.
 */
#include "platform/ProgramArguments.h"

#include "platform/win32/WindowsApi.h"
// After the Windows API header, which it needs.
#include <shellapi.h>

#include "support/base/TextEncoding.h"

namespace xxj {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) {
    const std::wstring_view argument(wide[i]);
    arguments.push_back(Utf8FromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(argument.data()), argument.size())));
  }
  // CommandLineToArgvW returns one allocation, which LocalFree releases.
  LocalFree(wide);
  return arguments;
}

}  // namespace xxj
