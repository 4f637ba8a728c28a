#pragma once
// The engines that reach legacy databases, for the tests that pin them all
// against SQLite files: the SQLite library, and ODBC with the SQLite driver.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SqlDatabase.h"

namespace xxj::testing {

struct NamedSqlEngine {
  const char* name;
  const SqlEngine* engine;
};

std::vector<NamedSqlEngine> LegacySqlEngines();

// The engine's name, for the names of parameterised tests.
std::string SqlEngineName(const ::testing::TestParamInfo<NamedSqlEngine>& info);

}  // namespace xxj::testing
