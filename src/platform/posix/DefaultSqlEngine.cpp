#include "platform/SqlDatabase.h"
#include "platform/SqliteDatabase.h"

namespace xxj {

// On Linux the legacy databases are SQLite files, and the library reads
// them without a driver manager the machine may not have.
const SqlEngine& DefaultSqlEngine() {
  return SqliteEngine();
}

}  // namespace xxj
