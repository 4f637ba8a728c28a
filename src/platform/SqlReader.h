#pragma once
// A legacy quota database read without changing it, for the tools that look
// into one: the rows of a query, each field a number, a text or NULL.

#include <memory>
#include <string>
#include <vector>

#include "platform/SqlDatabase.h"

namespace xxj {

class SqlReader {
 public:
  // Opens the database that the connection string's "Data Source" names (a
  // Windows path) to read it; raises Exception naming the file when it is
  // missing or is no database.
  SqlReader(Machine& machine, const std::string& connectionString,
            const SqlEngine& engine = DefaultSqlEngine());
  ~SqlReader();
  SqlReader(const SqlReader&) = delete;
  SqlReader& operator=(const SqlReader&) = delete;

  // The dialect the queries are written in.
  SqlDialect Dialect() const { return db_->Dialect(); }
  // Every row of a SELECT; raises naming the file and the query.
  std::vector<std::vector<SqlField>> Rows(const std::string& sql);

 private:
  std::unique_ptr<SqlDatabase> db_;
};

}  // namespace xxj
