/*
 * Opens a legacy database read-only through the given engine and runs SELECTs on it, each error
 * naming the query.
 */
#include "platform/SqlReader.h"

#include "platform/DataAccess.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"

namespace xxj {

SqlReader::SqlReader(Machine& machine, const std::string& connectionString,
                     const SqlEngine& engine) {
  const std::string path = ConnectionStringValue(connectionString, "Data Source");
  // The file's existence is checked first, so a missing file gets its own message rather than the
  // engine's open error.
  if (!machine.FileExists(path)) throw Exception(Gbk("数据库文件“") + path + Gbk("”不存在"));
  db_ = engine.Open(machine, connectionString, SqlAccess::ReadOnly);
}

SqlReader::~SqlReader() = default;

std::vector<std::vector<SqlField>> SqlReader::Rows(const std::string& sql) {
  return db_->Rows(sql, Gbk("查询 ") + sql);
}

}  // namespace xxj
