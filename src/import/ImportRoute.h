#pragma once
// The three ways prices reach an installation, as peers the run drives the
// same way: the legacy databases of the 2006 edition, the ".Dek" quota
// libraries of the later editions, and a later edition's price-editor
// plug-in. Each takes the loaded package and one installation and tells what
// became of every library it meant to write.

#include <string>
#include <vector>

#include "import/ImportSettings.h"
#include "import/LibraryOutcome.h"

namespace xxj {

class TLoadedPackage;

// The run's report: ordered lines, saved as "temp.txt"; a line may itself
// hold CR LF.
using ReportLines = std::vector<std::string>;

// One installation of the host application.
struct TInstallation {
  std::string folder;        // program folder, ending with "\"
  std::string editionLabel;  // "Zenvo2006" for a discovered 2006 installation, else empty
};

// What a route hands back besides its success.
struct RouteOutput {
  ReportLines& report;  // the run's report, for a route that writes lines of its own
  LibraryOutcomes& outcomes;
  std::string text;  // the route's text for the run's line about the installation
};

class ImportRoute {
 public:
  virtual ~ImportRoute() = default;
  // Writes the package's prices into the installation; true when the route
  // counts the package as imported there.
  virtual bool Import(TLoadedPackage& package, const TImportSettings& settings,
                      const TInstallation& installation, RouteOutput& output) = 0;
};

// The routes a run uses.
struct ImportRoutes {
  ImportRoute& legacyDatabases;
  ImportRoute& quotaLibraries;
  ImportRoute& editorPlugin;
};

// The quota-library folder of a later-edition installation:
// folder + "..\深圳\定额库\".
std::string QuotaLibraryFolder(const std::string& installFolder);

}  // namespace xxj
