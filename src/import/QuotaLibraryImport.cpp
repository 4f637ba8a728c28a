// Scaffolding until the quota-library engine lands: it refuses to run.
#include "import/QuotaLibraryImport.h"

#include "support/Errors.h"

namespace xxj {

bool ImportIntoQuotaLibraries(const std::string&, const std::string&, std::string&) {
  throw Exception("quota library import is not built yet");
}

bool ImportIntoProject(const std::string&, TDekProject&) {
  throw Exception("quota library import is not built yet");
}

}  // namespace xxj
