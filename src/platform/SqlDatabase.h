#pragma once
// What the data-access layer needs of one open legacy quota database,
// whichever way it is reached: the SQLite library itself, or ODBC (a Jet file
// through the Access driver, a SQLite file through the SQLite driver). A
// database runs statements in its own dialect; the connection above it
// translates the engine's Jet statements for a SQLite database.
//
// Every error names the database file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/JetSql.h"

namespace xxj {

class Machine;

enum class SqlDialect { Jet, Sqlite };
// A database is opened to import into it, or only to look into it.
enum class SqlAccess { ReadWrite, ReadOnly };

// One field of a row read back.
struct SqlField {
  std::optional<double> number;  // a number column's value
  std::string text;              // a text column's value, GBK
  bool null = false;
};

// A value for one column of an appended row, already in the column's type.
struct SqlValue {
  enum class Kind { Null, Integer, Real, Text } kind = Kind::Null;
  int64_t integer = 0;
  double real = 0;
  std::string text;  // GBK

  bool operator==(const SqlValue&) const = default;
};

class SqlDatabase {
 public:
  virtual ~SqlDatabase() = default;

  virtual SqlDialect Dialect() const = 0;
  // Runs one statement of the dialect that returns no rows; the rows it
  // changed. doing names the work in the error raised.
  virtual int64_t Run(const std::string& sql, std::string_view doing) = 0;
  // The first field of the first row of a read-only query; none when it has
  // no row, 0 when the field is NULL.
  virtual std::optional<int64_t> FirstInteger(const std::string& sql, std::string_view doing) = 0;
  // Every row of a query of the dialect; a field of a number column reads
  // as a number, any other as text.
  virtual std::vector<std::vector<SqlField>> Rows(const std::string& sql,
                                                  std::string_view doing) = 0;
  // The columns of a table in table order with their declared types; none
  // when there is no such table.
  virtual std::optional<std::vector<SqlColumn>> Columns(std::string_view table) = 0;
  // Appends one row that sets the named columns; the others take the
  // table's defaults. The rows of one fill set the same columns, so a
  // database may keep the statement from one row to the next.
  virtual void Insert(const std::string& table, const std::vector<std::string>& columns,
                      const std::vector<SqlValue>& values) = 0;

  // Copies the database as it stands into a new file at path (a Windows
  // path), durable on disk when this returns; raises an error with the
  // reason. Only outside a transaction.
  virtual void BackupTo(Machine& machine, const std::string& path) = 0;

  virtual void BeginTransaction() = 0;
  virtual void Commit() = 0;
  // Does nothing outside a transaction.
  virtual void Rollback() = 0;
  virtual bool InTransaction() const = 0;
};

// A way of reaching legacy databases.
class SqlEngine {
 public:
  virtual ~SqlEngine() = default;
  // Opens the existing database that connectionString's "Data Source" names.
  // Never creates a file: a file that is no database raises an error naming
  // it, and so does, for ReadWrite, one another program holds locked.
  virtual std::unique_ptr<SqlDatabase> Open(Machine& machine, const std::string& connectionString,
                                            SqlAccess access) const = 0;
};

// The engine an installer of this system uses: the SQLite library on
// Linux, ODBC on Windows.
const SqlEngine& DefaultSqlEngine();

// The parameterised INSERT that appends one row setting the columns, in
// bracketed names, which both dialects read.
std::string InsertRowSql(std::string_view table, const std::vector<std::string>& columns);

// The error of a failed database call, in the one form every engine gives.
[[noreturn]] void ThrowDatabaseError(std::string_view dataSource, std::string_view doing,
                                     std::string_view reason);

}  // namespace xxj
