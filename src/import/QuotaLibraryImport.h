#pragma once
// The later editions' route: prices merged into every ".Dek" quota library
// of a folder, one project per library.

#include <string>

#include "import/ImportRoute.h"

namespace xxj {

class TDekProject;

// Imports the package into every ".Dek" file of folder (ending with "\");
// appends each imported library's file name and ";" to report, and the
// outcome of every library to outcomes. True when the import ran to its end
// for at least one library.
bool ImportIntoQuotaLibraries(TLoadedPackage& package, const std::string& folder,
                              std::string& report, LibraryOutcomes& outcomes);
// Imports the package into one open project; errors leave as exceptions.
bool ImportIntoProject(TLoadedPackage& package, TDekProject& project);

// The route: every quota library of the installation's library folder; the
// file names of the imported ones are the route's text.
class TQuotaLibraryRoute : public ImportRoute {
 public:
  bool Import(TLoadedPackage& package, const TImportSettings& settings,
              const TInstallation& installation, RouteOutput& output) override;
};

}  // namespace xxj
