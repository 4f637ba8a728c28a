/*
 * Converts the Windows path with Machine::ToUnixPath and returns that file's URI.
 */
#include "platform/odbc/SqliteDriverPath.h"

#include "platform/Machine.h"

namespace xxj {

std::string SqliteDriverDatabase(Machine& machine, const std::string& windowsPath,
                                 SqlAccess access) {
  return SqliteFileUri(machine.ToUnixPath(windowsPath), access);
}

}  // namespace xxj
