#include "platform/odbc/SqliteDriverPath.h"

#include "platform/Machine.h"

namespace xxj {

std::string SqliteDriverDatabase(Machine& machine, const std::string& windowsPath) {
  return SqliteFileUri(machine.ToUnixPath(windowsPath));
}

}  // namespace xxj
