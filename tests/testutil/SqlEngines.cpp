/*
 * Lists the two legacy engines under names that parameterised tests append to theirs.
 */
#include "testutil/SqlEngines.h"

#include "platform/SqliteDatabase.h"
#include "platform/odbc/OdbcDatabase.h"

namespace xxj::testing {

std::vector<NamedSqlEngine> LegacySqlEngines() {
  return {{"SqliteLibrary", &SqliteEngine()}, {"Odbc", &OdbcEngine()}};
}

std::string SqlEngineName(const ::testing::TestParamInfo<NamedSqlEngine>& info) {
  return info.param.name;
}

}  // namespace xxj::testing
