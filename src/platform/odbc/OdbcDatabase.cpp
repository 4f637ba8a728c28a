/*
 * Implements the SQL database interface over ODBC for a Jet or SQLite file. OdbcDriverEngine::Open
 * takes the target from OdbcTargetOf, connects an OdbcDatabase and lets CheckUsable probe a SQLite
 * file. Run, FirstInteger, Rows and Columns each use a statement handle of their own that is freed
 * on return, while Insert keeps one prepared INSERT per table and column list and binds each row
 * through RowParameters. Statements go to the driver as UTF-16, and text values go as UTF-16 to
 * Jet and as raw bytes to SQLite. BeginTransaction turns autocommit off until Commit or Rollback
 * turns it back on.
 */
#include "platform/odbc/OdbcDatabase.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>
#include <optional>

#include "platform/DataAccess.h"
#include "platform/Machine.h"
#include "platform/odbc/OdbcHandle.h"
#include "platform/odbc/OdbcTarget.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/base/TextRoutines.h"

namespace xxj {
namespace {

// Text that a driver hands back as UTF-16, as system text.
std::string ColumnText(SQLHSTMT statement, SQLUSMALLINT column) {
  // Room for 255 UTF-16 units and the NUL; a longer value comes back truncated, which
  // SQL_SUCCEEDED still accepts, and a NULL or failed read gives empty text.
  SQLWCHAR buffer[256] = {};
  SQLLEN length = 0;
  if (!SQL_SUCCEEDED(SQLGetData(statement, column, SQL_C_WCHAR, buffer, sizeof buffer, &length)) ||
      length == SQL_NULL_DATA)
    return {};
  // length counts bytes without the NUL, so 20 bytes give 10 units; the cap at 255 keeps a
  // truncated or unknown length inside the buffer.
  const size_t units =
      std::min<size_t>(static_cast<size_t>(length) / sizeof(SQLWCHAR), std::size(buffer) - 1);
  return GbkFromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), units));
}

// The parameters of one appended row, kept alive until the row is written.
class RowParameters {
 public:
  // A Jet database takes text as UTF-16; a SQLite file keeps the bytes it
  // is given, and the system's text there is GBK, as the SQLite library
  // engine stores it.
  explicit RowParameters(SqlDialect dialect) : wideText_(dialect == SqlDialect::Jet) {}

  // False with the reason in Diagnostics of statement when the driver
  // refuses a parameter.
  bool Bind(SQLHSTMT statement, const std::vector<SqlValue>& values) {
    // Every buffer is sized before any binding, so the addresses handed to the driver do not move
    // while later parameters are bound.
    wide_.assign(values.size(), {});
    integers_.assign(values.size(), 0);
    reals_.assign(values.size(), 0);
    lengths_.assign(values.size(), 0);
    for (size_t i = 0; i < values.size(); ++i) {
      if (!SQL_SUCCEEDED(BindOne(statement, static_cast<SQLUSMALLINT>(i + 1), values[i], i)))
        return false;
    }
    return true;
  }

 private:
  // Parameter numbers are 1-based while i indexes the buffers; the driver keeps the pointers it is
  // given and reads through them at SQLExecute.
  SQLRETURN BindOne(SQLHSTMT statement, SQLUSMALLINT number, const SqlValue& value, size_t i) {
    switch (value.kind) {
      case SqlValue::Kind::Null:
        lengths_[i] = SQL_NULL_DATA;
        // A NULL needs no data pointer, only the SQL_NULL_DATA indicator; the type and the size of
        // 1 only have to be valid.
        return SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0,
                                nullptr, 0, &lengths_[i]);
      case SqlValue::Kind::Integer:
        // Jet has no 64-bit integers; a larger value goes as the number it is.
        if (value.integer >= std::numeric_limits<SQLINTEGER>::min() &&
            value.integer <= std::numeric_limits<SQLINTEGER>::max()) {
          integers_[i] = static_cast<SQLINTEGER>(value.integer);
          return SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0,
                                  0, &integers_[i], 0, &lengths_[i]);
        }
        // Outside the 32-bit range, e.g. 5000000000, the value is bound as the double 5e9.
        reals_[i] = static_cast<double>(value.integer);
        return SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                                &reals_[i], 0, &lengths_[i]);
      case SqlValue::Kind::Real:
        reals_[i] = value.real;
        return SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                                &reals_[i], 0, &lengths_[i]);
      case SqlValue::Kind::Text:
        // Text leaves the switch for the encoding-dependent binding below.
        break;
    }
    if (wideText_) {
      wide_[i] = OdbcText(value.text);
      // The length in bytes of the UTF-16 text, while the column size below counts units.
      lengths_[i] = static_cast<SQLLEN>(wide_[i].size() * sizeof(SQLWCHAR));
      // An empty string still declares a column size of 1 rather than 0.
      const SQLULEN units = std::max<SQLULEN>(1, wide_[i].size());
      // Beyond 255 units the parameter is declared as long text: 300 characters go as
      // SQL_WLONGVARCHAR, 200 as SQL_WVARCHAR.
      return SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_WCHAR,
                              units > 255 ? SQL_WLONGVARCHAR : SQL_WVARCHAR, units, 0,
                              OdbcChars(wide_[i]), lengths_[i], &lengths_[i]);
    }
    // SQLite gets the bytes unconverted, with their count as the length, so no NUL is needed.
    lengths_[i] = static_cast<SQLLEN>(value.text.size());
    // The pointer goes into the caller's string, so values must outlive SQLExecute, as they do in
    // Insert.
    return SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                            std::max<SQLULEN>(1, value.text.size()), 0,
                            const_cast<char*>(value.text.data()), lengths_[i], &lengths_[i]);
  }

  bool wideText_;
  // One slot per parameter in each vector, indexed like values; only the slot matching a value's
  // kind is used.
  std::vector<std::u16string> wide_;
  std::vector<SQLINTEGER> integers_;
  std::vector<double> reals_;
  std::vector<SQLLEN> lengths_;
};

class OdbcDatabase : public SqlDatabase {
 public:
  OdbcDatabase(const OdbcTarget& target, std::string dataSource)
      : dialect_(target.dialect), dataSource_(std::move(dataSource)) {
    // The ODBC version must be set on the environment before a connection handle is allocated
    // under it, which is why connection_ is an optional filled only after this call.
    SQLSetEnvAttr(environment_.Get(), SQL_ATTR_ODBC_VERSION,
                  reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(SQL_OV_ODBC3)), 0);
    connection_.emplace(SQL_HANDLE_DBC, environment_.Get());
    std::u16string text = Utf16FromUtf8(target.connectionString);
    // Receives the connection string as the driver completes it; nothing reads it afterwards.
    SQLWCHAR completed[1024];
    SQLSMALLINT completedLength = 0;
    // With SQL_DRIVER_NOPROMPT a missing or wrong attribute fails here instead of opening a driver
    // dialog.
    const SQLRETURN rc = SQLDriverConnectW(Dbc(), nullptr, OdbcChars(text), SQL_NTS, completed,
                                           static_cast<SQLSMALLINT>(std::size(completed)),
                                           &completedLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc))
      ThrowDatabaseError(dataSource_, Gbk("打开"), connection_->Diagnostics());
    connected_ = true;
  }

  ~OdbcDatabase() override {
    if (!connected_) return;
    // A connection in the middle of a transaction refuses to disconnect.
    if (inTransaction_) SQLEndTran(SQL_HANDLE_DBC, Dbc(), SQL_ROLLBACK);
    // SQLDisconnect frees the connection's statements itself, so the prepared INSERT is freed
    // first, while its handle is still valid.
    insert_.reset();
    SQLDisconnect(Dbc());
  }

  // The SQLite driver opens any file: reading the schema proves it is a
  // database, and taking the write lock for a moment proves no other
  // program holds it.
  void CheckUsable(SqlAccess access) {
    if (dialect_ != SqlDialect::Sqlite) return;
    Run("SELECT count(*) FROM sqlite_master", Gbk("读取表结构"));
    // Read-only access stops after the schema read and takes no lock.
    if (access == SqlAccess::ReadOnly) return;
    // A transaction that is rolled back leaves the file as it was, in its
    // bytes and its time: what it changes stays in memory until the commit.
    for (const char* sql : {"PRAGMA cache_spill=OFF", "BEGIN IMMEDIATE", "ROLLBACK"})
      Run(sql, Gbk("执行 ") + sql);
  }

  SqlDialect Dialect() const override { return dialect_; }

  int64_t Run(const std::string& sql, std::string_view doing) override {
    OdbcHandle statement(SQL_HANDLE_STMT, Dbc());
    std::u16string text = OdbcText(sql);
    const SQLRETURN rc = SQLExecDirectW(statement.Get(), OdbcChars(text), SQL_NTS);
    // A searched UPDATE or DELETE that meets no row answers "no data".
    if (rc == SQL_NO_DATA) return 0;
    if (!SQL_SUCCEEDED(rc)) Fail(statement, doing);
    // A count the driver cannot give arrives as -1 and is returned as 0.
    SQLLEN rows = 0;
    if (!SQL_SUCCEEDED(SQLRowCount(statement.Get(), &rows))) Fail(statement, doing);
    return std::max<SQLLEN>(rows, 0);
  }

  std::optional<int64_t> FirstInteger(const std::string& sql, std::string_view doing) override {
    // Text that does not begin with the word select raises before anything reaches the driver.
    if (!StartsWithWord(sql, "select")) throw Exception(Gbk("不是只读查询：") + sql);
    OdbcHandle statement(SQL_HANDLE_STMT, Dbc());
    std::u16string text = OdbcText(sql);
    if (!SQL_SUCCEEDED(SQLExecDirectW(statement.Get(), OdbcChars(text), SQL_NTS)))
      Fail(statement, doing);
    const SQLRETURN fetched = SQLFetch(statement.Get());
    // No row gives nullopt, while a row holding NULL gives 0 below.
    if (fetched == SQL_NO_DATA) return std::nullopt;
    if (!SQL_SUCCEEDED(fetched)) Fail(statement, doing);
    SQLINTEGER value = 0;
    SQLLEN length = 0;
    // Read as a 32-bit integer and widened to int64_t on return.
    if (!SQL_SUCCEEDED(SQLGetData(statement.Get(), 1, SQL_C_SLONG, &value, 0, &length)))
      Fail(statement, doing);
    return length == SQL_NULL_DATA ? 0 : value;
  }

  std::vector<std::vector<SqlField>> Rows(const std::string& sql, std::string_view doing) override {
    OdbcHandle statement(SQL_HANDLE_STMT, Dbc());
    std::u16string text = OdbcText(sql);
    if (!SQL_SUCCEEDED(SQLExecDirectW(statement.Get(), OdbcChars(text), SQL_NTS)))
      Fail(statement, doing);
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(statement.Get(), &count))) Fail(statement, doing);
    // Each column's kind is decided once from its description, before the first fetch, and every
    // row is read by that kind.
    std::vector<bool> numeric(count);
    for (SQLUSMALLINT i = 0; i < count; ++i) numeric[i] = IsNumberColumn(statement.Get(), i + 1);
    std::vector<std::vector<SqlField>> rows;
    SQLRETURN rc;
    while (SQL_SUCCEEDED(rc = SQLFetch(statement.Get()))) {
      // A row of count default fields, which ReadNumber and ReadText fill in place.
      std::vector<SqlField>& row = rows.emplace_back(count);
      for (SQLUSMALLINT i = 0; i < count; ++i) {
        if (!(numeric[i] ? ReadNumber(statement.Get(), i + 1, row[i])
                         : ReadText(statement.Get(), i + 1, row[i])))
          Fail(statement, doing);
      }
    }
    // The loop ends on any non-success; only SQL_NO_DATA means the rows ran out, anything else is
    // an error.
    if (rc != SQL_NO_DATA) Fail(statement, doing);
    return rows;
  }

  std::optional<std::vector<SqlColumn>> Columns(std::string_view table) override {
    const std::string doing = Gbk("读取表结构 ") + std::string(table);
    OdbcHandle statement(SQL_HANDLE_STMT, Dbc());
    // The name is a table's name, not a pattern in which "_" matches any
    // character.
    SQLSetStmtAttr(statement.Get(), SQL_ATTR_METADATA_ID,
                   reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(SQL_TRUE)), 0);
    std::u16string name = OdbcText(table);
    // No catalog or schema is given, so the table is looked up by its name alone.
    if (!SQL_SUCCEEDED(SQLColumnsW(statement.Get(), nullptr, 0, nullptr, 0, OdbcChars(name),
                                   SQL_NTS, nullptr, 0)))
      Fail(statement, doing);
    std::vector<SqlColumn> columns;
    SQLRETURN rc;
    while (SQL_SUCCEEDED(rc = SQLFetch(statement.Get())))
      columns.push_back({ColumnText(statement.Get(), 4), ColumnText(statement.Get(), 6)});
    if (rc != SQL_NO_DATA) Fail(statement, doing);
    // A table with no column rows is reported as nullopt, not as an empty list.
    if (columns.empty()) return std::nullopt;
    return columns;
  }

  void Insert(const std::string& table, const std::vector<std::string>& columns,
              const std::vector<SqlValue>& values) override {
    const std::string doing = Gbk("追加到表 ") + table;
    // Rows for the same table and columns reuse one prepared statement; only the values are bound
    // anew.
    OdbcHandle& insert = InsertStatement(table, columns, doing);
    // Lives until the end of this call, after SQLExecute has read the bound buffers.
    RowParameters parameters(dialect_);
    if (!parameters.Bind(insert.Get(), values)) Fail(insert, doing);
    const SQLRETURN rc = SQLExecute(insert.Get());
    // SQL_NO_DATA counts as success here, as it does in Run.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) Fail(insert, doing);
    // Unbinds the parameters before the buffers in parameters are destroyed, so the cached
    // statement keeps no pointers into them.
    SQLFreeStmt(insert.Get(), SQL_RESET_PARAMS);
  }

  // ODBC has no copy of its own: the file is copied while this connection
  // holds no transaction, so it is the database as last committed.
  void BackupTo(Machine& machine, const std::string& path) override {
    if (inTransaction_) throw Exception(Gbk("导入尚未完成"));
    std::string reason;
    if (!machine.CopyFile(dataSource_, path, true, &reason))
      throw Exception(Gbk("复制文件失败：") + reason);
  }

  // With autocommit off, ODBC opens a transaction implicitly at the next statement; it lasts until
  // EndTransaction.
  void BeginTransaction() override {
    if (!SQL_SUCCEEDED(SetAutoCommit(false))) Fail(*connection_, Gbk("开始事务"));
    inTransaction_ = true;
  }
  // Commit ends a transaction even when none is open, where Rollback does nothing.
  void Commit() override { EndTransaction(SQL_COMMIT, Gbk("提交事务")); }
  void Rollback() override {
    if (inTransaction_) EndTransaction(SQL_ROLLBACK, Gbk("撤销事务"));
  }
  bool InTransaction() const override { return inTransaction_; }

 private:
  SQLHDBC Dbc() const { return connection_->Get(); }

  // The trimmed text must be longer than the word and the word must end there: " SELECT x" passes,
  // "selection" and a bare "select" do not.
  static bool StartsWithWord(std::string_view sql, std::string_view word) {
    const std::string_view text = TrimText(sql);
    return text.size() > word.size() && SameTextAscii(text.substr(0, word.size()), word) &&
           !std::isalnum(static_cast<unsigned char>(text[word.size()]));
  }

  // A column whose description cannot be read counts as text.
  static bool IsNumberColumn(SQLHSTMT statement, SQLUSMALLINT column) {
    SQLSMALLINT type = 0;
    if (!SQL_SUCCEEDED(SQLDescribeColW(statement, column, nullptr, 0, nullptr, &type, nullptr,
                                       nullptr, nullptr)))
      return false;
    switch (type) {
      case SQL_TINYINT:
      case SQL_SMALLINT:
      case SQL_INTEGER:
      case SQL_BIGINT:
      case SQL_REAL:
      case SQL_FLOAT:
      case SQL_DOUBLE:
      case SQL_NUMERIC:
      case SQL_DECIMAL:
      // A BIT column is read as a number as well.
      case SQL_BIT:
        return true;
      default:
        return false;
    }
  }

  // Every numeric type is read as a double; on NULL only field.null is set and field.number is
  // left as it was.
  static bool ReadNumber(SQLHSTMT statement, SQLUSMALLINT column, SqlField& field) {
    double value = 0;
    SQLLEN length = 0;
    if (!SQL_SUCCEEDED(SQLGetData(statement, column, SQL_C_DOUBLE, &value, 0, &length)))
      return false;
    if (length == SQL_NULL_DATA) {
      field.null = true;
    } else {
      field.number = value;
    }
    return true;
  }

  // A text field in pieces, as long as it is: UTF-16 from a Jet database,
  // the stored bytes from a SQLite file.
  bool ReadText(SQLHSTMT statement, SQLUSMALLINT column, SqlField& field) const {
    // Jet text is fetched as UTF-16 and SQLite text as plain bytes, matching how RowParameters
    // writes them.
    const bool wide = dialect_ == SqlDialect::Jet;
    std::u16string units;
    std::string bytes;
    for (;;) {
      char buffer[4096];
      SQLLEN length = 0;
      const SQLRETURN rc = SQLGetData(statement, column, wide ? SQL_C_WCHAR : SQL_C_CHAR, buffer,
                                      sizeof buffer, &length);
      // SQL_NO_DATA comes once earlier calls have returned the whole value.
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) return false;
      if (length == SQL_NULL_DATA) {
        field.null = true;
        return true;
      }
      // A piece fills the buffer but for the terminating NUL, unless it is
      // the last one, whose length the driver tells.
      const size_t unit = wide ? sizeof(SQLWCHAR) : 1;
      const size_t room = sizeof buffer - unit;
      // With this 4096-byte buffer a 10000-byte SQLite value arrives as 4095, 4095 and a last 1810
      // bytes; for UTF-16 the room is 4094 bytes, 2047 units. SQL_NO_TOTAL means the piece filled
      // the room.
      const size_t piece = length == SQL_NO_TOTAL || static_cast<size_t>(length) > room
                               ? room
                               : static_cast<size_t>(length);
      if (wide) {
        units.append(reinterpret_cast<const char16_t*>(buffer), piece / unit);
      } else {
        bytes.append(buffer, piece);
      }
      // SQL_SUCCESS marks the last piece; SQL_SUCCESS_WITH_INFO means the value was truncated and
      // more follows.
      if (rc == SQL_SUCCESS) break;
    }
    // Only the UTF-16 text is converted; SQLite bytes are returned as stored.
    field.text = wide ? GbkFromUtf16(units) : bytes;
    return true;
  }

  SQLRETURN SetAutoCommit(bool on) {
    const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    // The attribute value is carried in the pointer argument itself, not in memory it points to.
    return SQLSetConnectAttrW(Dbc(), SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(value)), 0);
  }

  void EndTransaction(SQLSMALLINT completion, const std::string& doing) {
    // The transaction is over whatever the driver answers: the database
    // keeps it or undoes it, and the connection goes back to committing
    // each statement.
    inTransaction_ = false;
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, Dbc(), completion);
    // Diagnostics are read before SetAutoCommit, whose call would replace the connection's
    // diagnostic records.
    const std::string diagnostics = SQL_SUCCEEDED(rc) ? "" : connection_->Diagnostics();
    SetAutoCommit(true);
    // The error is thrown only after autocommit is restored, so a failed commit or rollback still
    // leaves autocommit on.
    if (!SQL_SUCCEEDED(rc)) ThrowDatabaseError(dataSource_, doing, diagnostics);
  }

  OdbcHandle& InsertStatement(const std::string& table, const std::vector<std::string>& columns,
                              std::string_view doing) {
    // Same table and same column list, in the same order, reuse the prepared statement.
    if (insert_ && insertTable_ == table && insertColumns_ == columns) return *insert_;
    // A different target frees the old statement first, so a failed prepare leaves none cached.
    insert_.reset();
    auto statement = std::make_unique<OdbcHandle>(SQL_HANDLE_STMT, Dbc());
    std::u16string text = OdbcText(InsertRowSql(table, columns));
    if (!SQL_SUCCEEDED(SQLPrepareW(statement->Get(), OdbcChars(text), SQL_NTS)))
      Fail(*statement, doing);
    insert_ = std::move(statement);
    insertTable_ = table;
    insertColumns_ = columns;
    return *insert_;
  }

  // Raises with the data source, the action and the handle's diagnostics; never returns.
  [[noreturn]] void Fail(const OdbcHandle& handle, std::string_view doing) const {
    ThrowDatabaseError(dataSource_, doing, handle.Diagnostics());
  }

  SqlDialect dialect_;
  std::string dataSource_;
  // Declared before connection_, so it is destroyed after it: the connection is freed before the
  // environment it was allocated under.
  OdbcHandle environment_{SQL_HANDLE_ENV, SQL_NULL_HANDLE};
  std::optional<OdbcHandle> connection_;
  bool connected_ = false;
  bool inTransaction_ = false;
  // The INSERT of the last appended row, prepared once per fill.
  std::unique_ptr<OdbcHandle> insert_;
  // The table and columns the cached INSERT was prepared for.
  std::string insertTable_;
  std::vector<std::string> insertColumns_;
};

class OdbcDriverEngine : public SqlEngine {
 public:
  std::unique_ptr<SqlDatabase> Open(Machine& machine, const std::string& connectionString,
                                    SqlAccess access) const override {
    const OdbcTarget target = OdbcTargetOf(machine, connectionString, access);
    auto database = std::make_unique<OdbcDatabase>(
        target, ConnectionStringValue(connectionString, "Data Source"));
    // If the probe throws, the unique_ptr destroys the database and its connection is closed.
    database->CheckUsable(access);
    return database;
  }
};

}  // namespace

const SqlEngine& OdbcEngine() {
  // One engine for the process, built on first use; a function-local static is initialized once
  // even when threads race.
  static const OdbcDriverEngine engine;
  return engine;
}

}  // namespace xxj
