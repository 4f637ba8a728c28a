#include "platform/SqlDatabase.h"
#include "platform/odbc/OdbcDatabase.h"

namespace xxj {

// On Windows the legacy databases are Jet files, which only the Access
// driver that Windows ships can write.
const SqlEngine& DefaultSqlEngine() {
  return OdbcEngine();
}

}  // namespace xxj
