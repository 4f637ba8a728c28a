#pragma once
// What kind of database a legacy quota database file is, told by its first
// bytes: the 2006 edition writes Jet files, and on Linux they are SQLite
// files.

#include <string>

namespace xxj {

class Machine;

enum class DatabaseFileKind { Sqlite, Jet, Other };

// Other also when the file cannot be read.
DatabaseFileKind DatabaseFileKindOf(Machine& machine, const std::string& path);

}  // namespace xxj
