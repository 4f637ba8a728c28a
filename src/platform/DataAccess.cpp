#include "platform/DataAccess.h"

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

#include "platform/JetSql.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/NumberText.h"
#include "support/base/TextEncoding.h"
#include "support/base/TextRoutines.h"

namespace xxj {
namespace {

// How long a statement waits for another program's lock before it fails.
constexpr int kBusyMilliseconds = 1000;

std::string Quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string WithoutBrackets(const std::string& name) {
  return name.size() >= 2 && name.front() == '[' && name.back() == ']'
             ? name.substr(1, name.size() - 2)
             : name;
}

// Column lists read from the database, each table once per statement.
class ConnectionSchema : public SqlSchema {
 public:
  explicit ConnectionSchema(const SqlConnection& connection) : connection_(connection) {}

  std::optional<std::vector<SqlColumn>> Columns(std::string_view table) const override {
    const std::string key = UpperAscii(table);
    auto found = cache_.find(key);
    if (found == cache_.end()) found = cache_.emplace(key, Read(table)).first;
    return found->second;
  }

 private:
  std::optional<std::vector<SqlColumn>> Read(std::string_view table) const {
    SqliteStatement statement = connection_.Prepare(
        "SELECT name, type FROM pragma_table_info(?1)", Gbk("读取表结构"));
    const std::string name = WithoutBrackets(std::string(table));
    sqlite3_bind_text(statement.get(), 1, name.data(), static_cast<int>(name.size()),
                      SQLITE_TRANSIENT);
    std::vector<SqlColumn> columns;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
      auto text = [&](int i) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), i));
        return bytes ? std::string(bytes, sqlite3_column_bytes(statement.get(), i))
                     : std::string();
      };
      columns.push_back({text(0), text(1)});
    }
    if (rc != SQLITE_DONE) connection_.Fail(Gbk("读取表结构 ") + name);
    if (columns.empty()) return std::nullopt;
    return columns;
  }

  const SqlConnection& connection_;
  mutable std::map<std::string, std::optional<std::vector<SqlColumn>>> cache_;
};

}  // namespace

std::string ConnectionStringValue(std::string_view text, std::string_view name) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t equals = text.find('=', i);
    if (equals == std::string_view::npos) break;
    const std::string_view partName = TrimText(text.substr(i, equals - i));
    size_t v = equals + 1;
    while (v < text.size() && text[v] == ' ') ++v;
    std::string value;
    size_t next;
    if (v < text.size() && (text[v] == '"' || text[v] == '\'')) {
      const size_t close = text.find(text[v], v + 1);
      const size_t end = close == std::string_view::npos ? text.size() : close;
      value = text.substr(v + 1, end - v - 1);
      next = text.find(';', end);
    } else {
      next = text.find(';', v);
      value = TrimText(text.substr(v, next == std::string_view::npos ? next : next - v));
    }
    if (SameTextAscii(partName, name)) return value;
    if (next == std::string_view::npos) break;
    i = next + 1;
  }
  return {};
}

void SqliteCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void SqliteFinalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

// --- SqlConnection ---

SqlConnection::SqlConnection() = default;
SqlConnection::~SqlConnection() = default;

void SqlConnection::SetConnectionString(std::string connectionString) {
  connectionString_ = std::move(connectionString);
}

std::string SqlConnection::DataSource() const {
  return ConnectionStringValue(connectionString_, "Data Source");
}

void SqlConnection::Open() {
  if (db_) return;
  const std::string source = DataSource();
  Machine& machine = CurrentMachine();
  if (source.empty() || !machine.FileExists(source))
    throw Exception(Gbk("数据库文件“") + source + Gbk("”不存在"));
  // The platform refuses to write a read-only file, even to its owner.
  if (machine.GetFileAttributes(source) & kFileAttributeReadOnly)
    throw Exception(Gbk("数据库“") + source + Gbk("”是只读的，不能写入"));
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(machine.ToUnixPath(source).c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  db_.reset(raw);
  try {
    if (rc != SQLITE_OK) Fail(Gbk("打开"));
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, kBusyMilliseconds);
    if (sqlite3_db_readonly(raw, "main") == 1)
      throw Exception(Gbk("数据库“") + source + Gbk("”是只读的，不能写入"));
    // Reading the schema proves the file is a database; taking the write
    // lock for a moment proves no other program holds it.
    RunPlain("SELECT count(*) FROM sqlite_master");
    RunPlain("BEGIN IMMEDIATE");
    RunPlain("ROLLBACK");
  } catch (...) {
    db_.reset();
    throw;
  }
}

void SqlConnection::Close() { db_.reset(); }

void SqlConnection::RunPlain(const char* sqliteSql) {
  if (sqlite3_exec(db_.get(), sqliteSql, nullptr, nullptr, nullptr) != SQLITE_OK)
    Fail(Gbk("执行 ") + sqliteSql);
}

[[noreturn]] void SqlConnection::Fail(std::string_view doing) const {
  const char* reason = db_ ? sqlite3_errmsg(db_.get()) : "out of memory";
  throw Exception(Gbk("数据库“") + DataSource() + Gbk("”") + std::string(doing) + Gbk(" 失败：") +
                  reason);
}

SqliteStatement SqlConnection::Prepare(std::string_view sqliteSql, std::string_view doing) const {
  if (!db_) throw Exception(Gbk("数据库“") + DataSource() + Gbk("”没有打开"));
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db_.get(), sqliteSql.data(), static_cast<int>(sqliteSql.size()), &raw,
                         nullptr) != SQLITE_OK)
    Fail(doing);
  return SqliteStatement(raw);
}

int64_t SqlConnection::Execute(std::string_view jetSql) {
  const std::string doing = Gbk("执行语句 ") + std::string(jetSql);
  if (!db_) throw Exception(Gbk("数据库“") + DataSource() + Gbk("”没有打开"));
  const ConnectionSchema schema(*this);
  int64_t changed = 0;
  for (const std::string& statement : TranslateJetSql(jetSql, schema)) {
    SqliteStatement prepared = Prepare(statement, doing);
    int rc;
    while ((rc = sqlite3_step(prepared.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) Fail(doing);
    changed = sqlite3_changes64(db_.get());
  }
  return changed;
}

void SqlConnection::BeginTransaction() { RunPlain("BEGIN IMMEDIATE"); }
void SqlConnection::Commit() { RunPlain("COMMIT"); }
void SqlConnection::Rollback() {
  if (InTransaction()) RunPlain("ROLLBACK");
}
bool SqlConnection::InTransaction() const {
  return db_ && sqlite3_get_autocommit(db_.get()) == 0;
}

// --- SqlQuery ---

void SqlQuery::Open(SqlConnection& connection, std::string_view jetSql) {
  Close();
  const std::string doing = Gbk("查询 ") + std::string(jetSql);
  const ConnectionSchema schema(connection);
  const std::vector<std::string> statements = TranslateJetSql(jetSql, schema);
  SqliteStatement prepared = connection.Prepare(statements.front(), doing);
  if (statements.size() != 1 || !sqlite3_stmt_readonly(prepared.get()))
    throw Exception(Gbk("不是只读查询：") + std::string(jetSql));
  const int rc = sqlite3_step(prepared.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) connection.Fail(doing);
  eof_ = rc == SQLITE_DONE;
  // The row is kept and the statement finished at once: a statement left
  // reading would keep later schema changes (the temporary table) locked.
  firstField_ = eof_ ? 0 : sqlite3_column_int64(prepared.get(), 0);
  active_ = true;
}

void SqlQuery::Close() {
  active_ = false;
  eof_ = true;
  firstField_ = 0;
}

int32_t SqlQuery::FirstFieldAsInteger() const { return static_cast<int32_t>(firstField_); }

// --- SqlCursor ---

void SqlCursor::Open(SqlConnection& connection, std::string_view jetSql) {
  Close();
  table_ = WithoutBrackets(TableOfSelectAll(jetSql));
  const auto columns = ConnectionSchema(connection).Columns(table_);
  if (!columns)
    throw Exception(Gbk("数据库“") + connection.DataSource() + Gbk("”没有表 ") + table_);
  for (const SqlColumn& column : *columns) {
    names_.push_back(column.name);
    affinities_.push_back(static_cast<int>(AffinityOf(column.declaredType)));
  }
  values_.resize(names_.size());
  connection_ = &connection;
}

void SqlCursor::Close() {
  insert_.reset();
  insertFields_.clear();
  connection_ = nullptr;
  names_.clear();
  affinities_.clear();
  values_.clear();
  appending_ = false;
}

int SqlCursor::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (SameTextAscii(names_[i], name)) return static_cast<int>(i);
  }
  throw Exception(Gbk("表 ") + table_ + Gbk(" 没有字段 ") + std::string(name));
}

void SqlCursor::Append() {
  if (!connection_) throw Exception(Gbk("表 ") + table_ + Gbk(" 没有打开"));
  for (FieldValue& value : values_) value.kind = FieldValue::Kind::Unset;
  appending_ = true;
}

void SqlCursor::SetFieldText(int index, std::string_view text) {
  if (!appending_) throw Exception(Gbk("表 ") + table_ + Gbk(" 不在追加状态"));
  FieldValue& value = values_.at(index);
  const auto affinity = static_cast<SqlAffinity>(affinities_[index]);
  if (affinity == SqlAffinity::Text || affinity == SqlAffinity::Blob) {
    value.kind = FieldValue::Kind::Text;
    value.text = text;
    return;
  }
  // A number column: an empty text clears the field, as the provider does.
  if (TrimText(text).empty()) {
    value.kind = FieldValue::Kind::Null;
    return;
  }
  double number = 0;
  if (!TryStrToFloat(text, number))
    throw Exception(Gbk("表 ") + table_ + Gbk(" 的字段 ") + names_[index] + Gbk(" 不能取值“") +
                    std::string(text) + Gbk("”：不是数字"));
  const bool integral = std::trunc(number) == number && std::fabs(number) < 9.0e15;
  if (affinity != SqlAffinity::Real && integral) {
    value.kind = FieldValue::Kind::Integer;
    value.integer = static_cast<int64_t>(number);
  } else {
    value.kind = FieldValue::Kind::Real;
    value.real = number;
  }
}

sqlite3_stmt* SqlCursor::InsertForSetFields() {
  std::vector<bool> set(values_.size());
  for (size_t i = 0; i < values_.size(); ++i)
    set[i] = values_[i].kind != FieldValue::Kind::Unset;
  if (insert_ && set == insertFields_) {
    sqlite3_reset(insert_.get());
    return insert_.get();
  }
  std::string columns, parameters;
  for (size_t i = 0; i < set.size(); ++i) {
    if (!set[i]) continue;
    if (!columns.empty()) {
      columns += ",";
      parameters += ",";
    }
    columns += Quoted(names_[i]);
    parameters += "?";
  }
  const std::string sql = columns.empty() ? "INSERT INTO " + Quoted(table_) + " DEFAULT VALUES"
                                          : "INSERT INTO " + Quoted(table_) + " (" + columns +
                                                ") VALUES (" + parameters + ")";
  insert_ = connection_->Prepare(sql, Gbk("追加到表 ") + table_);
  insertFields_ = std::move(set);
  return insert_.get();
}

void SqlCursor::Post() {
  if (!appending_) throw Exception(Gbk("表 ") + table_ + Gbk(" 不在追加状态"));
  sqlite3_stmt* insert = InsertForSetFields();
  int parameter = 0;
  for (const FieldValue& value : values_) {
    switch (value.kind) {
      case FieldValue::Kind::Unset:
        continue;
      case FieldValue::Kind::Null:
        sqlite3_bind_null(insert, ++parameter);
        break;
      case FieldValue::Kind::Integer:
        sqlite3_bind_int64(insert, ++parameter, value.integer);
        break;
      case FieldValue::Kind::Real:
        sqlite3_bind_double(insert, ++parameter, value.real);
        break;
      case FieldValue::Kind::Text:
        sqlite3_bind_text(insert, ++parameter, value.text.data(),
                          static_cast<int>(value.text.size()), SQLITE_STATIC);
        break;
    }
  }
  if (sqlite3_step(insert) != SQLITE_DONE) connection_->Fail(Gbk("追加到表 ") + table_);
  sqlite3_reset(insert);
  appending_ = false;
}

}  // namespace xxj
