#pragma once
// The reasons the machines give for a file or folder they could not use, in
// the words of the user's messages: the operating system's own texts are
// English on Linux and under Wine, and would stand inside a Chinese report
// line. Each machine maps its error codes onto these.

#include <string>

namespace xxj {

enum class OsFailure {
  DiskFull,
  AccessDenied,
  ReadOnlyFile,
  ReadOnlyDisk,
  NotFound,
  NotAFolder,
  IsAFolder,
  AlreadyExists,
  InUse,
  NameTooLong,
  TooManyOpenFiles,
  DiskError,
  TooLarge,
  OutOfMemory,
  NotOnDrive,
};

// The reason as a message gives it (GBK).
std::string OsReasonText(OsFailure failure);

}  // namespace xxj
