/*
 * Copies XXJ_VERSION into a static string on the first call; later calls return that same string.
 */
#include "support/base/Version.h"

namespace xxj {

const std::string& ProgramVersion() {
  static const std::string version = XXJ_VERSION;
  return version;
}

}  // namespace xxj
