#pragma once
// Which ODBC driver opens a legacy quota database, and in which dialect the
// engine's statements reach it. A 2006 installation's databases are Jet
// files, which go to the Access driver that Windows ships, with the
// database password and the engine's statements as they are. A SQLite file
// goes to the SQLite driver, and its statements are translated first.

#include <string>

#include "platform/SqlDatabase.h"

namespace xxj {

class Machine;

struct OdbcTarget {
  SqlDialect dialect = SqlDialect::Jet;
  // The ODBC connection string, UTF-8.
  std::string connectionString;
};

// The target for the database that the Jet connection string (its "Data
// Source" and "Jet OLEDB:Database Password") names, opened with access. A
// file that does not begin as a SQLite database is taken for a Jet file.
OdbcTarget OdbcTargetOf(Machine& machine, const std::string& jetConnectionString, SqlAccess access);

}  // namespace xxj
