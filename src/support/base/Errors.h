#pragma once
// The system's error kinds. Every message is GBK text, shown to the user as is.

#include <stdexcept>
#include <string>

namespace xxj {

// The one general error class: carries a GBK message.
class Exception : public std::runtime_error {
 public:
  explicit Exception(std::string message) : std::runtime_error(std::move(message)) {}
  // The GBK message text.
  std::string Message() const { return what(); }
};

// A file could not be created.
class EFCreateError : public Exception {
 public:
  using Exception::Exception;
};

// A file could not be opened.
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

// A name-keyed hash list was indexed outside its bounds.
class EMapOutOfBounds : public Exception {
 public:
  using Exception::Exception;
};

// A quota library changed on disk after the project opened it (another
// installer, the host program saving it): its save refused to replace it,
// so nothing the other writer put there is lost. The message names the
// library.
class ELibraryChanged : public Exception {
 public:
  using Exception::Exception;
};

// A save that could not begin, for a reason known before anything was
// written (no room on the library's volume); the message is the reason.
class ESaveRefused : public Exception {
 public:
  using Exception::Exception;
};

// The silent abort: unwinds after a message has already been shown, so
// handlers that see it show nothing further. It carries what that message
// said, so a report or the log that names the failure gives the real reason.
class EAbort : public Exception {
 public:
  explicit EAbort(std::string reason) : Exception(std::move(reason)) {}
};

// Raises the silent abort; reason (GBK) is what the message shown said.
[[noreturn]] void Abort(std::string reason);

}  // namespace xxj
