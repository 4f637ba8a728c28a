#include "platform/SqlReader.h"

#include <sqlite3.h>

#include <memory>

#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

struct SqliteFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

}  // namespace

SqlReader::SqlReader(const std::string& path) : path_(path) {
  Machine& machine = CurrentMachine();
  if (!machine.FileExists(path)) throw Exception(Gbk("数据库文件“") + path + Gbk("”不存在"));
  const int rc = sqlite3_open_v2(machine.ToUnixPath(path).c_str(), &db_,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw Exception(Gbk("无法打开数据库“") + path + Gbk("”：") + reason);
  }
}

SqlReader::~SqlReader() {
  sqlite3_close_v2(db_);
}

std::vector<std::vector<SqlField>> SqlReader::Rows(const std::string& sqliteSql) {
  sqlite3_stmt* raw = nullptr;
  const auto fail = [&] {
    throw Exception(Gbk("数据库“") + path_ + Gbk("”查询 ") + sqliteSql + Gbk(" 失败：") +
                    sqlite3_errmsg(db_));
  };
  if (sqlite3_prepare_v2(db_, sqliteSql.c_str(), -1, &raw, nullptr) != SQLITE_OK) fail();
  const std::unique_ptr<sqlite3_stmt, SqliteFinalizer> statement(raw);
  std::vector<std::vector<SqlField>> rows;
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    std::vector<SqlField>& row = rows.emplace_back(sqlite3_column_count(raw));
    for (int i = 0; i < static_cast<int>(row.size()); ++i) {
      switch (sqlite3_column_type(raw, i)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
          row[i].number = sqlite3_column_double(raw, i);
          break;
        case SQLITE_NULL:
          row[i].null = true;
          break;
        default:
          row[i].text.assign(reinterpret_cast<const char*>(sqlite3_column_text(raw, i)),
                             static_cast<size_t>(sqlite3_column_bytes(raw, i)));
      }
    }
  }
  if (rc != SQLITE_DONE) fail();
  return rows;
}

}  // namespace xxj
