/*
 * Tells a database file's kind from its first 20 bytes. A SQLite file needs only the 16-byte
 * prefix, while a Jet file must match all 20 bytes; a file that cannot be opened or is shorter
 * than 20 bytes is Other.
 */
#include "platform/DatabaseFile.h"

#include <string_view>

#include "platform/Machine.h"

namespace xxj {

DatabaseFileKind DatabaseFileKindOf(Machine& machine, const std::string& path) {
  static constexpr std::string_view kSqlite("SQLite format 3\0", 16);
  static constexpr std::string_view kJet("\0\1\0\0Standard Jet DB\0", 20);
  const auto file =
      machine.OpenFile(path, FileAccess::Read, kShareReadWrite, FileDisposition::OpenExisting);
  char head[20] = {};
  if (!file || file->Read(head, sizeof head) != sizeof head) return DatabaseFileKind::Other;
  const std::string_view bytes(head, sizeof head);
  if (bytes.starts_with(kSqlite)) return DatabaseFileKind::Sqlite;
  if (bytes == kJet) return DatabaseFileKind::Jet;
  return DatabaseFileKind::Other;
}

}  // namespace xxj
