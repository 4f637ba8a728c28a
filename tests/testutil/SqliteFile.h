#pragma once
// Direct access to SQLite files for tests: build a legacy quota database and
// read back what an import left in it, bypassing the system's own layer.

#include <filesystem>
#include <string>

namespace xxj::testing {

// Runs statements (separated by ";") on the file, creating it when missing.
// Raises std::runtime_error with SQLite's message on failure.
void RunSql(const std::filesystem::path& file, const std::string& sql);

// The rows of a query, one line per row ending in "\n", fields joined by
// "|"; NULL reads "NULL", a real keeps its decimals ("12.5", "13.0").
std::string QuerySql(const std::filesystem::path& file, const std::string& sql);

// The schema of the legacy quota database: TVersion with the library id,
// TGLJZM and TXXJ as the 2006 edition declares them.
void CreateLegacyDatabase(const std::filesystem::path& file, int dekId);

}  // namespace xxj::testing
