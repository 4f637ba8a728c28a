/*
 * Opens a new SQLite connection for each call, runs the SQL through sqlite3_exec and closes the
 * connection when the call ends.
 */
#include "testutil/SqliteFile.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

#include "platform/NewLegacyDatabase.h"
#include "testutil/TempFolder.h"

namespace xxj::testing {
namespace {

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, Closer>;

Database OpenFile(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(Utf8Name(file).c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // The handle is owned before rc is checked, because SQLite can return a handle even when opening
  // fails, and it must still be closed.
  Database db(raw);
  if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + Utf8Name(file));
  // Waits up to five seconds for a lock held by another connection, instead of failing at once.
  sqlite3_busy_timeout(raw, 5000);
  return db;
}

// Called once per result row; returning 0 lets sqlite3_exec go on to the next.
int AppendRow(void* out, int count, char** values, char**) {
  auto& text = *static_cast<std::string*>(out);
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += '|';
    text += values[i] ? values[i] : "NULL";
  }
  text += '\n';
  return 0;
}

}  // namespace

void RunSql(const std::filesystem::path& file, const std::string& sql) {
  QuerySql(file, sql);
}

std::string QuerySql(const std::filesystem::path& file, const std::string& sql) {
  Database db = OpenFile(file);
  std::string out;
  char* error = nullptr;
  if (sqlite3_exec(db.get(), sql.c_str(), AppendRow, &out, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    // SQLite's message is copied before its buffer is freed.
    sqlite3_free(error);
    throw std::runtime_error(message + " in: " + sql);
  }
  return out;
}

void CreateLegacyDatabase(const std::filesystem::path& file, int dekId) {
  NewLegacyDatabase(Utf8Name(file), dekId).Finish();
}

}  // namespace xxj::testing
