#pragma once
// Legacy databases through ODBC: a Jet file through the Access driver in the
// engine's own dialect, a SQLite file through the SQLite driver after the
// translation (OdbcTarget decides which).

#include "platform/SqlDatabase.h"

namespace xxj {

const SqlEngine& OdbcEngine();

}  // namespace xxj
