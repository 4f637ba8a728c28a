/*
 * Reaches legacy SQLite databases through the SQLite library. The engine opens the file read-only
 * or read-write, then CheckUsable proves it is a database and, for writing, that no other program
 * holds it. SqliteDatabase runs statements, reads rows and table columns, appends rows through one
 * cached INSERT and copies the file with the backup API. Each failure goes through Fail or Reason,
 * which turn the connection's last result code into the user's words and raise an error naming the
 * file.
 */
#include "platform/SqliteDatabase.h"

#include <sqlite3.h>

#include "platform/DataAccess.h"
#include "platform/Machine.h"
#include "platform/OsReasons.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

// How long a statement waits for another program's lock before it fails.
constexpr int kBusyMilliseconds = 1000;

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct SqliteFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;

// The reason of an SQLite result code in the user's words; a statement the
// engine refuses keeps SQLite's text, which quotes the table or column.
std::string ReasonOfCode(int code, const char* message) {
  // Extended codes keep the primary code in the low byte: SQLITE_IOERR_WRITE is SQLITE_IOERR plus
  // 3<<8, so the mask gives SQLITE_IOERR and the disk-error text.
  switch (code & 0xFF) {
    case SQLITE_FULL:
      return OsReasonText(OsFailure::DiskFull);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return Gbk("数据库文件已损坏");
    case SQLITE_READONLY:
      return Gbk("数据库是只读的");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Gbk("数据库正被其他程序使用");
    case SQLITE_IOERR:
      return OsReasonText(OsFailure::DiskError);
    case SQLITE_CANTOPEN:
      return Gbk("无法打开数据库文件");
    case SQLITE_PERM:
      return OsReasonText(OsFailure::AccessDenied);
    case SQLITE_NOMEM:
      return OsReasonText(OsFailure::OutOfMemory);
    default:
      // Any other code, such as SQLITE_ERROR for an unknown column, keeps the engine's message, or
      // the code's generic text when no message is passed, as BackupTo does.
      return Gbk("SQL语句出错：") + (message != nullptr ? message : sqlite3_errstr(code));
  }
}

std::string Reason(sqlite3* db) {
  // sqlite3_open_v2 leaves the handle null only when it could not allocate one, so no handle means
  // memory ran out.
  if (db == nullptr) return OsReasonText(OsFailure::OutOfMemory);
  return ReasonOfCode(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

class SqliteDatabase : public SqlDatabase {
 public:
  SqliteDatabase(sqlite3* db, std::string dataSource)
      : db_(db), dataSource_(std::move(dataSource)) {}

  // Reading the schema proves the file is a database; taking the write lock
  // for a moment proves no other program holds it.
  void CheckUsable(SqlAccess access) {
    // With extended codes on, ReasonOfCode must mask them. The busy timeout makes each statement
    // retry a locked file for a second before it fails with SQLITE_BUSY.
    sqlite3_extended_result_codes(db_.get(), 1);
    sqlite3_busy_timeout(db_.get(), kBusyMilliseconds);
    // Opening reads nothing from the file, so this first read is what fails with SQLITE_NOTADB on
    // a file of another kind.
    RunPlain("SELECT count(*) FROM sqlite_master");
    if (access == SqlAccess::ReadOnly) return;
    // This gives 1 when a read-write open could only open the file for reading.
    if (sqlite3_db_readonly(db_.get(), "main") == 1)
      throw Exception(Gbk("数据库“") + dataSource_ + Gbk("”是只读的，不能写入"));
    // A transaction that is rolled back leaves the file as it was, in its
    // bytes and its time: what it changes stays in memory until the commit
    // instead of being written over the file and put back.
    RunPlain("PRAGMA cache_spill=OFF");
    // BEGIN IMMEDIATE takes the write lock at once, so a lock held elsewhere fails here after the
    // busy timeout instead of at the first import write.
    RunPlain("BEGIN IMMEDIATE");
    RunPlain("ROLLBACK");
  }

  SqlDialect Dialect() const override { return SqlDialect::Sqlite; }

  int64_t Run(const std::string& sql, std::string_view doing) override {
    // Any rows the statement returns are stepped through and dropped, so it runs to completion.
    // The count is of rows changed by the last INSERT, UPDATE or DELETE.
    SqliteStatement prepared = Prepare(sql, doing);
    int rc;
    while ((rc = sqlite3_step(prepared.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) Fail(doing);
    return sqlite3_changes64(db_.get());
  }

  std::optional<int64_t> FirstInteger(const std::string& sql, std::string_view doing) override {
    SqliteStatement prepared = Prepare(sql, doing);
    // A statement that would change the database is refused before it is stepped.
    if (!sqlite3_stmt_readonly(prepared.get())) throw Exception(Gbk("不是只读查询：") + sql);
    const int rc = sqlite3_step(prepared.get());
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) Fail(doing);
    // A NULL field reads as 0 here.
    return sqlite3_column_int64(prepared.get(), 0);
  }

  std::vector<std::vector<SqlField>> Rows(const std::string& sql, std::string_view doing) override {
    SqliteStatement prepared = Prepare(sql, doing);
    sqlite3_stmt* statement = prepared.get();
    std::vector<std::vector<SqlField>> rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      // Each row is sized by the statement's column count. Integers are read as doubles, and text
      // or blob fields are kept as their raw bytes.
      std::vector<SqlField>& row = rows.emplace_back(sqlite3_column_count(statement));
      for (int i = 0; i < static_cast<int>(row.size()); ++i) {
        switch (sqlite3_column_type(statement, i)) {
          case SQLITE_INTEGER:
          case SQLITE_FLOAT:
            row[i].number = sqlite3_column_double(statement, i);
            break;
          case SQLITE_NULL:
            row[i].null = true;
            break;
          default:
            row[i].text.assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                               static_cast<size_t>(sqlite3_column_bytes(statement, i)));
        }
      }
    }
    if (rc != SQLITE_DONE) Fail(doing);
    return rows;
  }

  std::optional<std::vector<SqlColumn>> Columns(std::string_view table) override {
    const std::string doing = Gbk("读取表结构 ") + std::string(table);
    SqliteStatement statement =
        Prepare("SELECT name, type FROM pragma_table_info(?1)", Gbk("读取表结构"));
    sqlite3_bind_text(statement.get(), 1, table.data(), static_cast<int>(table.size()),
                      SQLITE_TRANSIENT);
    std::vector<SqlColumn> columns;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
      auto text = [&](int i) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), i));
        // A NULL type field reads as empty text.
        return bytes ? std::string(bytes, sqlite3_column_bytes(statement.get(), i)) : std::string();
      };
      columns.push_back({text(0), text(1)});
    }
    if (rc != SQLITE_DONE) Fail(doing);
    if (columns.empty()) return std::nullopt;
    return columns;
  }

  void Insert(const std::string& table, const std::vector<std::string>& columns,
              const std::vector<SqlValue>& values) override {
    const std::string doing = Gbk("追加到表 ") + table;
    // Values bind in order to the ? parameters, so the values must match the columns one to one.
    sqlite3_stmt* insert = InsertStatement(table, columns, doing);
    int parameter = 0;
    for (const SqlValue& value : values) {
      ++parameter;
      switch (value.kind) {
        case SqlValue::Kind::Null:
          sqlite3_bind_null(insert, parameter);
          break;
        case SqlValue::Kind::Integer:
          sqlite3_bind_int64(insert, parameter, value.integer);
          break;
        case SqlValue::Kind::Real:
          sqlite3_bind_double(insert, parameter, value.real);
          break;
        case SqlValue::Kind::Text:
          // With SQLITE_STATIC, SQLite reads the caller's bytes in place, so value must stay alive
          // until the step below.
          sqlite3_bind_text(insert, parameter, value.text.data(),
                            static_cast<int>(value.text.size()), SQLITE_STATIC);
          break;
      }
    }
    if (sqlite3_step(insert) != SQLITE_DONE) {
      // The reason is read before the reset. The reset returns the statement to its start so the
      // next row can reuse it, whether or not this step failed.
      const std::string reason = Reason(db_.get());
      sqlite3_reset(insert);
      ThrowDatabaseError(dataSource_, doing, reason);
    }
    sqlite3_reset(insert);
  }

  void BackupTo(Machine& machine, const std::string& path) override {
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(machine.ToUnixPath(path).c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The handle is owned before the result is checked, because a failed open can still return a
    // handle that must be closed.
    std::unique_ptr<sqlite3, SqliteCloser> target(raw);
    if (rc != SQLITE_OK) throw Exception(Reason(raw));
    // One step copies every page under one read lock: the copy is the
    // database at one moment, and the target's commit syncs it to disk.
    sqlite3_backup* backup = sqlite3_backup_init(raw, "main", db_.get(), "main");
    if (backup == nullptr) throw Exception(Reason(raw));
    // -1 copies all remaining pages in one step. The backup is finished even when the step failed,
    // so its hold on both databases is released.
    const int stepped = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE) throw Exception(ReasonOfCode(stepped, nullptr));
    // The target is released from its owner so the close's own result can be checked and reported.
    if (sqlite3_close(target.release()) != SQLITE_OK) throw Exception(Gbk("无法关闭"));
  }

  // Taking the write lock at the start makes a conflicting program show up when the transaction
  // begins.
  void BeginTransaction() override { RunPlain("BEGIN IMMEDIATE"); }
  void Commit() override { RunPlain("COMMIT"); }
  void Rollback() override {
    // SQLite refuses ROLLBACK when no transaction is open, so it is sent only inside one. This
    // also covers a transaction SQLite already rolled back.
    if (InTransaction()) RunPlain("ROLLBACK");
  }
  // False also after SQLite rolled a transaction back on its own (a full
  // disk, an I/O error).
  bool InTransaction() const override { return sqlite3_get_autocommit(db_.get()) == 0; }

 private:
  SqliteStatement Prepare(std::string_view sql, std::string_view doing) const {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
        SQLITE_OK)
      Fail(doing);
    return SqliteStatement(raw);
  }

  void RunPlain(const char* sql) {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      Fail(Gbk("执行 ") + sql);
  }

  [[noreturn]] void Fail(std::string_view doing) const {
    ThrowDatabaseError(dataSource_, doing, Reason(db_.get()));
  }

  sqlite3_stmt* InsertStatement(const std::string& table, const std::vector<std::string>& columns,
                                std::string_view doing) {
    // The statement is reused only for the same table and the same columns in the same order. Any
    // change prepares a new one, and the assignment finalizes the old.
    if (insert_ && insertTable_ == table && insertColumns_ == columns) return insert_.get();
    insert_ = Prepare(InsertRowSql(table, columns), doing);
    insertTable_ = table;
    insertColumns_ = columns;
    return insert_.get();
  }

  std::unique_ptr<sqlite3, SqliteCloser> db_;
  std::string dataSource_;
  // The INSERT of the last appended row, prepared once per fill.
  SqliteStatement insert_;
  std::string insertTable_;
  std::vector<std::string> insertColumns_;
};

class SqliteLibraryEngine : public SqlEngine {
 public:
  std::unique_ptr<SqlDatabase> Open(Machine& machine, const std::string& connectionString,
                                    SqlAccess access) const override {
    const std::string source = ConnectionStringValue(connectionString, "Data Source");
    sqlite3* raw = nullptr;
    const int mode = access == SqlAccess::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    // SQLITE_OPEN_NOMUTEX leaves the connection without its own mutex, so one connection must be
    // used from one thread at a time.
    const int rc = sqlite3_open_v2(machine.ToUnixPath(source).c_str(), &raw,
                                   mode | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      // The reason is read before closing, because the handle carries the error message.
      const std::string reason = Reason(raw);
      sqlite3_close_v2(raw);
      ThrowDatabaseError(source, Gbk("打开"), reason);
    }
    auto database = std::make_unique<SqliteDatabase>(raw, source);
    // If CheckUsable throws, the unique_ptr closes the connection.
    database->CheckUsable(access);
    return database;
  }
};

}  // namespace

const SqlEngine& SqliteEngine() {
  // As a function-local static, the engine is built once, on the first call, and shared by every
  // caller.
  static const SqliteLibraryEngine engine;
  return engine;
}

}  // namespace xxj
