#include "platform/odbc/OdbcTarget.h"

#include "platform/DataAccess.h"
#include "platform/DatabaseFile.h"
#include "platform/Machine.h"
#include "platform/odbc/SqliteDriverPath.h"
#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

// How long a statement waits for another program's lock, as the SQLite
// library engine waits.
constexpr const char* kSqliteTimeout = "1000";

// One "name=value;" of an ODBC connection string; a value that would end
// the attribute early, or lose its blanks, is braced.
std::string Attribute(const std::string& name, const std::string& value) {
  const bool plain = value.find_first_of(";{}") == std::string::npos &&
                     (value.empty() || (value.front() != ' ' && value.back() != ' '));
  if (plain) return name + "=" + value + ";";
  std::string braced = "{";
  for (char c : value) {
    braced += c;
    if (c == '}') braced += '}';
  }
  return name + "=" + braced + "};";
}

}  // namespace

OdbcTarget OdbcTargetOf(Machine& machine, const std::string& jetConnectionString,
                        SqlAccess access) {
  const std::string source = ConnectionStringValue(jetConnectionString, "Data Source");
  if (DatabaseFileKindOf(machine, source) == DatabaseFileKind::Sqlite) {
    // The driver opens the file by the OS's own name; it must never create
    // one, and it waits for a lock no longer than the SQLite engine does.
    return {SqlDialect::Sqlite,
            "Driver={SQLite3};" +
                Attribute("Database", SqliteDriverDatabase(machine, source, access)) +
                "NoCreat=1;Timeout=" + kSqliteTimeout + ";"};
  }
  const std::string password =
      ConnectionStringValue(jetConnectionString, "Jet OLEDB:Database Password");
  return {SqlDialect::Jet, "Driver={Microsoft Access Driver (*.mdb)};" +
                               Attribute("Dbq", Utf8FromGbk(source)) +
                               Attribute("Pwd", Utf8FromGbk(password)) +
                               (access == SqlAccess::ReadOnly ? "ReadOnly=1;" : "")};
}

}  // namespace xxj
