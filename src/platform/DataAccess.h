#pragma once
// The data-access layer of the legacy quota databases: a connection by
// connection string, statements that return no rows, a read-only query and
// an updatable cursor over one table. The statements are Jet SQL; a SQLite
// database gets them translated by JetSql. Which engine reaches the
// database (SqlDatabase.h) is hidden here. Values set from text are stored
// in the column's type, as the Jet provider stores them.
//
// Every error names the database file.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SqlDatabase.h"

namespace xxj {

// The value of the named part of a connection string such as
// "Provider=...;Data Source=C:\a.mdb;...": names compare without case and
// blanks around them, a value may be quoted with ' or " (then it may hold
// ";"). Empty when there is no such part.
std::string ConnectionStringValue(std::string_view connectionString, std::string_view name);

class SqlConnection {
 public:
  // The database file lives on machine.
  explicit SqlConnection(Machine& machine, const SqlEngine& engine = DefaultSqlEngine());
  ~SqlConnection();
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  // Only while closed.
  void SetConnectionString(std::string connectionString);
  const std::string& ConnectionString() const { return connectionString_; }
  // The database file ("Data Source"), a Windows path.
  std::string DataSource() const;

  // Opens the existing database for reading and writing. Never creates a
  // file: a missing file, one that is not a database, a read-only one or one
  // another program holds locked raises an error naming the file.
  void Open();
  // Closes; an open transaction is rolled back.
  void Close();
  bool Connected() const { return db_ != nullptr; }

  // Runs one Jet statement that returns no rows; the rows it changed.
  int64_t Execute(std::string_view jetSql);

  // One transaction around many statements: a crash in between leaves the
  // database as it was before Begin.
  void BeginTransaction();
  void Commit();
  void Rollback();
  // False also after the database rolled a transaction back on its own (a
  // full disk, an I/O error), where the engine can tell.
  bool InTransaction() const;

  // Copies the open database, as it stands, into a new file at path (a
  // Windows path that must not exist yet), durable on disk when this
  // returns. Raises naming both files; a failed copy leaves no file.
  void BackupTo(const std::string& path);

  // The open database, for the query and cursor of this layer; raises an
  // error naming the file when it is closed.
  SqlDatabase& Database() const;
  // The statements of the database's own dialect that do what the Jet
  // statement does.
  std::vector<std::string> InDialect(std::string_view jetSql) const;

 private:
  Machine& machine_;
  const SqlEngine& engine_;
  std::string connectionString_;
  std::unique_ptr<SqlDatabase> db_;
};

// A read-only query; the engine reads only the first row, which is kept.
class SqlQuery {
 public:
  // Closes, then runs the Jet SELECT and moves to its first row.
  void Open(SqlConnection& connection, std::string_view jetSql);
  void Close();
  bool Active() const { return active_; }
  bool Eof() const { return eof_; }
  // The first field of the first row; NULL or no row reads as 0, as the
  // data-access layer's integer fields do.
  int32_t FirstFieldAsInteger() const;

 private:
  bool active_ = false;
  bool eof_ = true;
  int64_t firstField_ = 0;
};

// An updatable cursor over one table ("SELECT * FROM table") that only
// appends: append, set fields from text, post.
class SqlCursor {
 public:
  void Open(SqlConnection& connection, std::string_view jetSql);
  void Close();
  bool Active() const { return connection_ != nullptr; }

  // Field names in table order.
  const std::vector<std::string>& FieldNames() const { return names_; }
  // Index of a field, names without case; raises an error naming the field
  // when there is none.
  int FieldIndex(std::string_view name) const;

  // Starts a new row: every field unset (a posted row gets the table's
  // default there).
  void Append();
  // Sets a field from text, converted to the column's declared type: a
  // number column takes the number the text spells (an empty text is NULL),
  // and a text that spells no number raises an error naming the field.
  void SetFieldText(int index, std::string_view text);
  void SetFieldText(std::string_view name, std::string_view text) {
    SetFieldText(FieldIndex(name), text);
  }
  // Writes the appended row.
  void Post();

 private:
  SqlConnection* connection_ = nullptr;
  std::string table_;
  std::vector<std::string> names_;
  std::vector<SqlAffinity> affinities_;
  // The value of each field of the appended row; none while unset.
  std::vector<std::optional<SqlValue>> values_;
  bool appending_ = false;
};

}  // namespace xxj
