/*
 * Turns an OS path into a file URI for the SQLite driver, with a mode parameter chosen by access.
 */
#include "platform/odbc/SqliteDriverPath.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace xxj {

std::string SqliteFileUri(std::string path, SqlAccess access) {
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string uri = "file://";
  if (path.empty() || path.front() != '/') uri += '/';
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || std::strchr("/-._~", c) != nullptr) {
      uri += c;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 15];
    }
  }
  return uri + (access == SqlAccess::ReadOnly ? "?mode=ro" : "?mode=rw");
}

}  // namespace xxj
