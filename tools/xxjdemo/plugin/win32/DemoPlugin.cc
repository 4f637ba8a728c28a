// The demo's price-editor plug-in as a Windows DLL: it takes each package it
// is handed and writes what it received into "ImportXXJ.log" beside itself,
// so the Windows demo can show that the 2013 installation was served through
// its plug-in.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/PluginAbi.h"

namespace {

std::string Utf8FromGbk(const char* gbk) {
  const int units = MultiByteToWideChar(936, 0, gbk, -1, nullptr, 0);
  std::wstring wide(units, L'\0');
  MultiByteToWideChar(936, 0, gbk, -1, wide.data(), units);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(bytes, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), bytes, nullptr, nullptr);
  if (!utf8.empty()) utf8.pop_back();  // the NUL
  return utf8;
}

std::wstring OwnFolder() {
  HMODULE self = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&OwnFolder), &self);
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(self, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L'\\'));
}

}  // namespace

XXJ_PLUGIN_EXPORT uint8_t XXJ_WINAPI ImportXXJ(void* application, const char* packagePath,
                                               const char* libraryFolder) {
  (void)application;
  const std::wstring log = OwnFolder() + L"\\ImportXXJ.log";
  FILE* file = _wfopen(log.c_str(), L"ab");
  if (file == nullptr) return 0;
  std::fprintf(file, "ImportXXJ package=%s library=%s\n", Utf8FromGbk(packagePath).c_str(),
               Utf8FromGbk(libraryFolder).c_str());
  const bool written = std::fclose(file) == 0;
  return written ? 1 : 0;
}
