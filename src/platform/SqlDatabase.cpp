/*
 * Builds the SQL text and the error message shared by every database engine. InsertRowSql brackets
 * each name, so {"A","B"} into T gives INSERT INTO [T] ([A],[B]) VALUES (?,?), and no columns
 * gives INSERT INTO [T] DEFAULT VALUES.
 */
#include "platform/SqlDatabase.h"

#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"

namespace xxj {

std::string InsertRowSql(std::string_view table, const std::vector<std::string>& columns) {
  const std::string target = "INSERT INTO [" + std::string(table) + "]";
  if (columns.empty()) return target + " DEFAULT VALUES";
  std::string names, parameters;
  for (const std::string& column : columns) {
    if (!names.empty()) {
      names += ",";
      parameters += ",";
    }
    names += "[" + column + "]";
    parameters += "?";
  }
  return target + " (" + names + ") VALUES (" + parameters + ")";
}

// The message puts the file name first, then the work and the reason, so every engine reports a
// failure in the same shape.
void ThrowDatabaseError(std::string_view dataSource, std::string_view doing,
                        std::string_view reason) {
  throw Exception(Gbk("数据库“") + std::string(dataSource) + Gbk("”") + std::string(doing) +
                  Gbk(" 失败：") + std::string(reason));
}

}  // namespace xxj
