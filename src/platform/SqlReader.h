#pragma once
// A legacy quota database read without changing it, for the tools that look
// into one: the rows of a SQLite query, each field a number, a text or NULL.

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace xxj {

struct SqlField {
  std::optional<double> number;  // an INTEGER or REAL value
  std::string text;              // a TEXT value, GBK as stored
  bool null = false;
};

class SqlReader {
 public:
  // Opens the database (a Windows path) read-only; raises Exception naming
  // the file when it is missing or is not a SQLite database.
  explicit SqlReader(const std::string& path);
  ~SqlReader();
  SqlReader(const SqlReader&) = delete;
  SqlReader& operator=(const SqlReader&) = delete;

  // Every row of a SQLite SELECT; raises naming the file and the query.
  std::vector<std::vector<SqlField>> Rows(const std::string& sqliteSql);

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
};

}  // namespace xxj
