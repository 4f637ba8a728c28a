/*
 * Owns one ODBC handle, allocated under its parent on construction and freed on destruction, with
 * Diagnostics collecting every message record the handle holds, converted to GBK.
 */
#include "platform/odbc/OdbcHandle.h"

#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"

namespace xxj {

OdbcHandle::OdbcHandle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
  if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle_))) {
    handle_ = SQL_NULL_HANDLE;
    throw Exception(Gbk("无法分配 ODBC 句柄（ODBC 驱动管理器不可用）"));
  }
}

OdbcHandle::~OdbcHandle() {
  if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
}

std::string OdbcHandle::Diagnostics() const {
  std::string text;
  // Records are numbered from 1; the loop stops at the first one SQLGetDiagRecW cannot return.
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER nativeError = 0;
    SQLWCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRecW(type_, handle_, record, state, &nativeError, message,
                                        static_cast<SQLSMALLINT>(std::size(message)), &length);
    if (!SQL_SUCCEEDED(rc)) break;
    if (!text.empty()) text += "; ";
    const auto* units = reinterpret_cast<const char16_t*>(message);
    // length may exceed the buffer when a message is truncated, so it is capped at 1023 units.
    const size_t count = std::min<size_t>(length, std::size(message) - 1);
    text += GbkFromUtf16(std::u16string_view(units, count));
  }
  return text.empty() ? std::string("ODBC error") : text;
}

std::u16string OdbcText(std::string_view gbk) {
  return Utf16FromGbk(gbk);
}

}  // namespace xxj
