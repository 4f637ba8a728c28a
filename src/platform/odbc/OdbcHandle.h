#pragma once
// The ODBC API as the data-access layer uses it: wide-character calls only
// (Wine's odbc32 forwards only those to the Linux driver manager), handles
// freed by their owners, and diagnostics read back as system text.

#ifdef _WIN32
// The ODBC headers of Windows build on its types.
#include "platform/win32/WindowsApi.h"
#endif
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>

namespace xxj {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC's wide characters are UTF-16");

// An ODBC handle of one type, freed when its owner goes.
class OdbcHandle {
 public:
  // Allocates a handle of type under parent; raises when ODBC cannot.
  OdbcHandle(SQLSMALLINT type, SQLHANDLE parent);
  ~OdbcHandle();
  OdbcHandle(const OdbcHandle&) = delete;
  OdbcHandle& operator=(const OdbcHandle&) = delete;

  SQLHANDLE Get() const { return handle_; }
  SQLSMALLINT Type() const { return type_; }
  // The driver's and the driver manager's messages about the last call on
  // this handle, GBK, joined by "; ".
  std::string Diagnostics() const;

 private:
  SQLSMALLINT type_;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// GBK text as the NUL-ended UTF-16 that the wide calls take.
std::u16string OdbcText(std::string_view gbk);
inline SQLWCHAR* OdbcChars(std::u16string& text) {
  return reinterpret_cast<SQLWCHAR*>(text.data());
}

}  // namespace xxj
