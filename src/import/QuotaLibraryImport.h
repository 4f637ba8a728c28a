#pragma once
// The later editions' route: prices merged into every ".Dek" quota library
// of a folder, one project per library.

#include <string>

#include "import/LibraryOutcome.h"

namespace xxj {

class TDekProject;
class TLoadedPackage;

// Imports the package into every ".Dek" file of folder (ending with "\");
// appends each imported library's file name and ";" to report, and the
// outcome of every library to outcomes. True when the import ran to its end
// for at least one library.
bool ImportIntoQuotaLibraries(TLoadedPackage& package, const std::string& folder,
                              std::string& report, LibraryOutcomes& outcomes);
// Imports the package into one open project; errors leave as exceptions.
bool ImportIntoProject(TLoadedPackage& package, TDekProject& project);

}  // namespace xxj
