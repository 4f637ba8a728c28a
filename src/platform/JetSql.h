#pragma once
// The legacy quota databases were Jet databases; on this platform they are
// SQLite files. The legacy engine still speaks Jet SQL, so the statements it
// builds are translated here into SQLite statements that do the same thing:
// SELECT ... INTO becomes a typed CREATE TABLE, an UPDATE over joined tables
// becomes UPDATE ... FROM, isnull(x) becomes x IS NULL, and comparisons that
// may involve text compare without case, as Jet's do. Only the shapes the
// engine uses are translated; anything else is refused with an error that
// quotes the statement, so nothing runs with a meaning it did not have.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xxj {

// One column of a table as its schema declares it.
struct SqlColumn {
  std::string name;
  std::string declaredType;  // as written in CREATE TABLE, may be empty
};

// Where the translation learns the columns of the tables a statement names.
class SqlSchema {
 public:
  virtual ~SqlSchema() = default;
  // The columns in table order; none when the table does not exist. Table
  // names compare without case.
  virtual std::optional<std::vector<SqlColumn>> Columns(std::string_view table) const = 0;
};

enum class SqlAffinity { Integer, Text, Blob, Real, Numeric };
// SQLite's affinity of a declared column type.
SqlAffinity AffinityOf(std::string_view declaredType);

// The SQLite statements, in order, that do what the Jet statement does.
// Raises an error quoting the statement when its shape is not one this
// translation knows.
std::vector<std::string> TranslateJetSql(std::string_view jetSql, const SqlSchema& schema);

// The table of a "SELECT * FROM table" statement, the only query an
// updatable cursor is opened on; raises an error quoting any other statement.
std::string TableOfSelectAll(std::string_view jetSql);

}  // namespace xxj
