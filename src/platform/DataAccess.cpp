/*
 * Implements the data-access layer over an SqlDatabase that the engine opens from the connection
 * string's Data Source. Every Jet statement goes through InDialect, which passes it through
 * unchanged for a Jet database and otherwise translates it with a ConnectionSchema that caches
 * column lists for that one translation. SqlQuery keeps only the first integer of the first row.
 * SqlCursor reads the table's columns once at Open, collects one row's values between Append and
 * Post, and inserts only the fields that were set.
 */
#include "platform/DataAccess.h"

#include <cmath>
#include <map>

#include "platform/JetSql.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/NumberText.h"
#include "support/base/TextEncoding.h"
#include "support/base/TextRoutines.h"

namespace xxj {
namespace {

// Strips one enclosing pair of brackets: "[Quota]" becomes "Quota", while "Quota" and a lone "["
// stay as they are.
std::string WithoutBrackets(const std::string& name) {
  return name.size() >= 2 && name.front() == '[' && name.back() == ']'
             ? name.substr(1, name.size() - 2)
             : name;
}

// Column lists read from the database, each table once per statement.
class ConnectionSchema : public SqlSchema {
 public:
  explicit ConnectionSchema(SqlDatabase& database) : database_(database) {}

  // The key is the upper-cased name as given, so "quota" and "QUOTA" share one lookup but
  // "[quota]" gets its own; a missing table (nullopt) is cached too, so the database is asked
  // once.
  std::optional<std::vector<SqlColumn>> Columns(std::string_view table) const override {
    const std::string key = UpperAscii(table);
    auto found = cache_.find(key);
    if (found == cache_.end())
      found = cache_.emplace(key, database_.Columns(WithoutBrackets(std::string(table)))).first;
    return found->second;
  }

 private:
  SqlDatabase& database_;
  mutable std::map<std::string, std::optional<std::vector<SqlColumn>>> cache_;
};

}  // namespace

// Each part is read from the next '=': the name before it is trimmed, spaces after it are skipped,
// and the value runs to the closing quote or to the next ';'. For example, with "A=1; Data Source
// = 'c:\x;y.mdb' ;B=2" and the name "data source", the result is c:\x;y.mdb.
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
      // An unclosed quote takes the rest of the text; after a closing quote, anything up to the
      // next ';' is dropped.
      const size_t close = text.find(text[v], v + 1);
      const size_t end = close == std::string_view::npos ? text.size() : close;
      value = text.substr(v + 1, end - v - 1);
      next = text.find(';', end);
    } else {
      next = text.find(';', v);
      value = TrimText(text.substr(v, next == std::string_view::npos ? next : next - v));
    }
    // The first matching part wins; later duplicates are never reached.
    if (SameTextAscii(partName, name)) return value;
    if (next == std::string_view::npos) break;
    i = next + 1;
  }
  return {};
}

// --- SqlConnection ---

SqlConnection::SqlConnection(Machine& machine, const SqlEngine& engine)
    : machine_(machine), engine_(engine) {}
SqlConnection::~SqlConnection() = default;

void SqlConnection::SetConnectionString(std::string connectionString) {
  connectionString_ = std::move(connectionString);
}

std::string SqlConnection::DataSource() const {
  return ConnectionStringValue(connectionString_, "Data Source");
}

void SqlConnection::Open() {
  // An already open connection stays as it is, even if the connection string has changed since.
  if (db_) return;
  const std::string source = DataSource();
  Machine& machine = machine_;
  // Checked before the engine is asked, so a missing or unnamed file fails here with its path in
  // the message.
  if (source.empty() || !machine.FileExists(source))
    throw Exception(Gbk("数据库文件“") + source + Gbk("”不存在"));
  // The platform refuses to write a read-only file, even to its owner.
  if (machine.GetFileAttributes(source) & kFileAttributeReadOnly)
    throw Exception(Gbk("数据库“") + source + Gbk("”是只读的，不能写入"));
  // db_ is set only when the engine returns; if the engine throws, the connection stays closed.
  db_ = engine_.Open(machine, connectionString_, SqlAccess::ReadWrite);
}

void SqlConnection::Close() {
  db_.reset();
}

SqlDatabase& SqlConnection::Database() const {
  if (!db_) throw Exception(Gbk("数据库“") + DataSource() + Gbk("”没有打开"));
  return *db_;
}

std::vector<std::string> SqlConnection::InDialect(std::string_view jetSql) const {
  SqlDatabase& database = Database();
  // A Jet database takes the text as its single statement; other dialects may need several.
  if (database.Dialect() == SqlDialect::Jet) return {std::string(jetSql)};
  // A fresh schema per call, so cached column lists last only for this translation and see schema
  // changes made by earlier statements.
  return TranslateJetSql(jetSql, ConnectionSchema(database));
}

int64_t SqlConnection::Execute(std::string_view jetSql) {
  const std::string doing = Gbk("执行语句 ") + std::string(jetSql);
  int64_t changed = 0;
  // Database() inside InDialect has already raised if db_ is empty. Only the last statement's
  // count is returned: statements changing 3 and then 5 rows return 5.
  for (const std::string& statement : InDialect(jetSql)) changed = db_->Run(statement, doing);
  return changed;
}

void SqlConnection::BeginTransaction() {
  Database().BeginTransaction();
}
void SqlConnection::Commit() {
  Database().Commit();
}
void SqlConnection::Rollback() {
  // Unlike Commit, a closed connection is not an error here.
  if (db_) db_->Rollback();
}
bool SqlConnection::InTransaction() const {
  return db_ && db_->InTransaction();
}

void SqlConnection::BackupTo(const std::string& path) {
  SqlDatabase& database = Database();
  Machine& machine = machine_;
  // Every call throws; the target is deleted only when the copy itself failed, never when it
  // already existed.
  const auto fail = [&](const std::string& reason, bool remove) {
    if (remove) machine.DeleteFile(path);
    throw Exception(Gbk("数据库“") + DataSource() + Gbk("”无法复制到“") + path + Gbk("”：") +
                    reason);
  };
  if (machine.FileExists(path)) fail(Gbk("文件已存在"), false);
  try {
    database.BackupTo(machine, path);
  } catch (const Exception& e) {
    fail(e.Message(), true);
  }
}

// --- SqlQuery ---

void SqlQuery::Open(SqlConnection& connection, std::string_view jetSql) {
  Close();
  const std::string doing = Gbk("查询 ") + std::string(jetSql);
  const std::vector<std::string> statements = connection.InDialect(jetSql);
  // A statement that translates to none or to several statements is refused.
  if (statements.size() != 1) throw Exception(Gbk("不是只读查询：") + std::string(jetSql));
  // The row is kept and the statement finished at once: a statement left
  // reading would keep later schema changes (the temporary table) locked.
  const std::optional<int64_t> first =
      connection.Database().FirstInteger(statements.front(), doing);
  // With no row, Eof is true and the field reads 0.
  eof_ = !first;
  firstField_ = first.value_or(0);
  active_ = true;
}

void SqlQuery::Close() {
  active_ = false;
  eof_ = true;
  firstField_ = 0;
}

int32_t SqlQuery::FirstFieldAsInteger() const {
  return static_cast<int32_t>(firstField_);
}

// --- SqlCursor ---

void SqlCursor::Open(SqlConnection& connection, std::string_view jetSql) {
  Close();
  // The table comes from the SELECT * text, without brackets; nullopt columns means there is no
  // such table.
  table_ = WithoutBrackets(TableOfSelectAll(jetSql));
  const auto columns = connection.Database().Columns(table_);
  if (!columns)
    throw Exception(Gbk("数据库“") + connection.DataSource() + Gbk("”没有表 ") + table_);
  for (const SqlColumn& column : *columns) {
    names_.push_back(column.name);
    affinities_.push_back(AffinityOf(column.declaredType));
  }
  // values_, names_ and affinities_ stay parallel: index i is the same column in each.
  values_.resize(names_.size());
  // Set last, after Close at the start, so an Open that throws leaves the cursor inactive.
  connection_ = &connection;
}

void SqlCursor::Close() {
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
  // Clearing keeps values of the previous row from carrying into this one.
  for (std::optional<SqlValue>& value : values_) value.reset();
  appending_ = true;
}

void SqlCursor::SetFieldText(int index, std::string_view text) {
  if (!appending_) throw Exception(Gbk("表 ") + table_ + Gbk(" 不在追加状态"));
  // at() raises for a bad index; emplace replaces any value set earlier in this row.
  SqlValue& value = values_.at(index).emplace();
  const SqlAffinity affinity = affinities_[index];
  // Text and Blob columns take the text exactly as given, blanks included.
  if (affinity == SqlAffinity::Text || affinity == SqlAffinity::Blob) {
    value.kind = SqlValue::Kind::Text;
    value.text = text;
    return;
  }
  // A number column: an empty text clears the field, as the provider does.
  if (TrimText(text).empty()) return;
  double number = 0;
  if (!TryStrToFloat(text, number))
    throw Exception(Gbk("表 ") + table_ + Gbk(" 的字段 ") + names_[index] + Gbk(" 不能取值“") +
                    std::string(text) + Gbk("”：不是数字"));
  // Below 9e15 in magnitude, doubles hold whole numbers exactly. "12" in an integer column gives
  // Integer 12, "12.5" gives Real, "12" in a Real column gives Real 12.0, and "1e16" gives Real.
  const bool integral = std::trunc(number) == number && std::fabs(number) < 9.0e15;
  if (affinity != SqlAffinity::Real && integral) {
    value.kind = SqlValue::Kind::Integer;
    value.integer = static_cast<int64_t>(number);
  } else {
    value.kind = SqlValue::Kind::Real;
    value.real = number;
  }
}

void SqlCursor::Post() {
  if (!appending_) throw Exception(Gbk("表 ") + table_ + Gbk(" 不在追加状态"));
  std::vector<std::string> columns;
  std::vector<SqlValue> values;
  for (size_t i = 0; i < values_.size(); ++i) {
    // Unset fields are left out of the insert, so the table's defaults fill them.
    if (!values_[i]) continue;
    columns.push_back(names_[i]);
    values.push_back(*values_[i]);
  }
  connection_->Database().Insert(table_, columns, values);
  // Cleared only after Insert returns; if Insert throws, the row stays appended and can be posted
  // again.
  appending_ = false;
}

}  // namespace xxj
