#include "platform/odbc/SqliteDriverPath.h"

#include <memory>

#include "platform/Machine.h"
#include "platform/win32/WindowsApi.h"
#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

// Wine's own export that names the Unix file behind a Windows path; absent
// on Windows itself.
using UnixFileName = char*(__cdecl*)(const wchar_t* windowsPath);

UnixFileName WineUnixFileName() {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel == nullptr ? nullptr
                           : reinterpret_cast<UnixFileName>(reinterpret_cast<void (*)()>(
                                 GetProcAddress(kernel, "wine_get_unix_file_name")));
}

}  // namespace

// Under Wine the driver manager and the SQLite driver are Linux's, which
// open the Unix file; on Windows the driver opens the Windows path, which
// the driver manager hands on in the ANSI code page the path is written in.
std::string SqliteDriverDatabase(Machine& machine, const std::string& windowsPath,
                                 SqlAccess access) {
  const std::string full = machine.FullPath(windowsPath);
  const UnixFileName unixFileName = WineUnixFileName();
  if (unixFileName == nullptr) return Utf8FromGbk(full);
  const std::u16string wide = Utf16FromGbk(full);
  char* unixPath = unixFileName(reinterpret_cast<const wchar_t*>(wide.c_str()));
  if (unixPath == nullptr) return Utf8FromGbk(full);
  const std::string path = unixPath;
  HeapFree(GetProcessHeap(), 0, unixPath);
  return SqliteFileUri(path, access);
}

}  // namespace xxj
