#include "platform/win32/WideText.h"

#include "platform/OsReasons.h"

namespace xxj {

namespace {

// The failures a user can act on, named as on every machine.
bool KnownFailure(DWORD error, OsFailure& failure) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      failure = OsFailure::DiskFull;
      return true;
    case ERROR_ACCESS_DENIED:
      failure = OsFailure::AccessDenied;
      return true;
    case ERROR_WRITE_PROTECT:
      failure = OsFailure::ReadOnlyDisk;
      return true;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      failure = OsFailure::NotFound;
      return true;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      failure = OsFailure::AlreadyExists;
      return true;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      failure = OsFailure::InUse;
      return true;
    case ERROR_FILENAME_EXCED_RANGE:
      failure = OsFailure::NameTooLong;
      return true;
    case ERROR_TOO_MANY_OPEN_FILES:
      failure = OsFailure::TooManyOpenFiles;
      return true;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      failure = OsFailure::OutOfMemory;
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string WindowsErrorText(DWORD error) {
  // The reasons messages name are in the user's words whatever the language
  // of the system's messages; any other is the system's text.
  OsFailure failure;
  if (KnownFailure(error, failure)) return OsReasonText(failure);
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
