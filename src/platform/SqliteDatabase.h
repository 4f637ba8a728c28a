#pragma once
// Legacy databases that are SQLite files, reached through the SQLite library
// itself.

#include "platform/SqlDatabase.h"

namespace xxj {

const SqlEngine& SqliteEngine();

}  // namespace xxj
