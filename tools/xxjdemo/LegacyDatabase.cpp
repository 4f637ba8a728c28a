// A 2006 quota database: a SQLite file with the tables the legacy import
// changes, filled with the demo's materials and their prices.

#include <sqlite3.h>

#include <memory>

#include "Demo.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"

namespace xxj::xxjdemo {
namespace {

// Passed to sqlite3_exec, which runs each statement in turn; the month and YAVG columns default to
// 0.
constexpr const char* kSchema =
    "CREATE TABLE TVersion (DekID INTEGER);"
    "CREATE TABLE TGLJZM (id INTEGER PRIMARY KEY, zmbh TEXT, ZMMC TEXT, GG TEXT, DW TEXT,"
    " LX INTEGER, DEDJ REAL);"
    "CREATE TABLE TXXJ (id INTEGER, year INTEGER,"
    " JAN REAL DEFAULT 0, FEB REAL DEFAULT 0, MAR REAL DEFAULT 0, APR REAL DEFAULT 0,"
    " MAY REAL DEFAULT 0, JUN REAL DEFAULT 0, JUL REAL DEFAULT 0, AUG REAL DEFAULT 0,"
    " SEP REAL DEFAULT 0, OCT REAL DEFAULT 0, NOV REAL DEFAULT 0, DEC REAL DEFAULT 0,"
    " YAVG REAL DEFAULT 0);";

// These deleters let unique_ptr close the connection and finalize statements on every exit,
// including when Fail throws.
struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

class Database {
 public:
  explicit Database(const std::string& unixPath) : path_(unixPath) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open(unixPath.c_str(), &db);
    // The handle is kept even when the open fails, because Fail reads sqlite3_errmsg from it.
    db_.reset(db);
    if (rc != SQLITE_OK) Fail("open");
  }
  // Any failure throws with the SQL text itself as the description of what failed.
  void Exec(const char* sql) {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
  }
  Statement Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql, -1, &statement, nullptr) != SQLITE_OK) Fail(sql);
    return Statement(statement);
  }
  // Only a finished single-row insert is accepted: any result other than SQLITE_DONE throws, and
  // the reset lets the same statement be bound and run again for the next row.
  void Step(Statement& statement) {
    if (sqlite3_step(statement.get()) != SQLITE_DONE) Fail("insert");
    sqlite3_reset(statement.get());
  }

 private:
  // The message joins the path converted to GBK, what failed, and SQLite's own error text.
  [[noreturn]] void Fail(const std::string& what) {
    throw Exception(GbkFromUtf8(path_) + ": " + what + ": " + sqlite3_errmsg(db_.get()));
  }
  std::string path_;
  std::unique_ptr<sqlite3, CloseDatabase> db_;
};

void BindText(Statement& statement, int column, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, and the explicit length means the text is not
  // cut at a zero byte.
  sqlite3_bind_text(statement.get(), column, text.data(), static_cast<int>(text.size()),
                    SQLITE_TRANSIENT);
}

}  // namespace

void WriteLegacyDatabase(const std::string& path, int libraryId,
                         const std::vector<Material>& materials) {
  Machine& machine = CurrentMachine();
  machine.ForceDirectories(ExtractFilePath(path));
  // The old file is removed first so the CREATE TABLE statements in kSchema never meet existing
  // tables.
  machine.DeleteFile(path);
  // SQLite opens the host file directly, so it is given the Unix form of the machine path.
  Database db(machine.ToUnixPath(path));
  db.Exec(kSchema);
  // All inserts run inside one transaction and become visible together at the COMMIT at the end.
  db.Exec("BEGIN");
  db.Exec(("INSERT INTO TVersion VALUES (" + std::to_string(libraryId) + ")").c_str());
  // Texts in the ANSI code page (GBK), as the host wrote them and as the
  // legacy import reads and writes them.
  Statement item = db.Prepare("INSERT INTO TGLJZM VALUES (?,?,?,?,?,?,?)");
  for (const Material& m : materials) {
    sqlite3_bind_int(item.get(), 1, m.id);
    BindText(item, 2, m.code);
    BindText(item, 3, m.name);
    BindText(item, 4, m.spec);
    BindText(item, 5, m.unit);
    sqlite3_bind_int(item.get(), 6, m.kind);
    sqlite3_bind_double(item.get(), 7, m.quotaPrice);
    db.Step(item);
  }
  // Five whole years and 2026 up to August; later months wait for the packages.
  Statement price = db.Prepare("INSERT INTO TXXJ VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  for (const Material& m : materials) {
    for (int year = 2021; year <= 2026; ++year) {
      // For 2026 only months 1 to 8 get prices; September to December are bound as 0.
      const int months = year == 2026 ? 8 : 12;
      double sum = 0;
      sqlite3_bind_int(price.get(), 1, m.id);
      sqlite3_bind_int(price.get(), 2, year);
      for (int month = 1; month <= 12; ++month) {
        const double value = month <= months ? MarketPrice(m, year, month) : 0;
        sum += value;
        // Month m goes to placeholder 2 + m, so JAN is 3 and DEC is 14, following the column order
        // of TXXJ.
        sqlite3_bind_double(price.get(), 2 + month, value);
      }
      // The sum is always divided by 12, months at zero included: eight months at 10.00 give 80 /
      // 12, about 6.67.
      sqlite3_bind_double(price.get(), 15, sum / 12);
      db.Step(price);
    }
  }
  // Nothing is committed unless every insert before this point succeeded.
  db.Exec("COMMIT");
}

}  // namespace xxj::xxjdemo
