/*
 * Derives the quota-library folder from an installation's program folder.
 */
#include "import/ImportRoute.h"

#include "support/base/TextEncoding.h"

namespace xxj {

std::string QuotaLibraryFolder(const std::string& installFolder) {
  // installFolder ends with "\", so ".." climbs out of the program folder.
  return installFolder + Gbk("..\\深圳\\定额库\\");
}

}  // namespace xxj
