#pragma once
// The later editions' route: prices merged into every ".Dek" quota library
// of a folder, one project per library.

#include <string>

#include "import/ImportRoute.h"

namespace xxj {

class LibraryReplaceHook;
class Machine;
class TDekProject;
class UserInterface;

// Imports the package into every ".Dek" file of folder (ending with "\");
// appends each written library's file name and ";" to report, and the
// outcome of every library to outcomes. A library that did not read whole is
// not touched: it ends not written, as damaged. A library none of whose
// materials has a price in the package, or whose prices are already the
// package's, is not saved: it ends unchanged. True when the import ran to its
// end for at least one library. A dry run merges the prices but saves no
// library: each outcome counts what the save would change, or tells why the
// save would fail. Every save tells keeper, when given, before it replaces a
// library.
bool ImportIntoQuotaLibraries(Machine& machine, UserInterface* ui, TLoadedPackage& package,
                              const std::string& folder, std::string& report,
                              LibraryOutcomes& outcomes, bool dryRun = false,
                              LibraryReplaceHook* keeper = nullptr);
// Imports the package into one open project; mergedRows receives how many
// of its price rows were set or added, and changes, when given, what the
// merge changes there. Errors leave as exceptions.
bool ImportIntoProject(TLoadedPackage& package, TDekProject& project, int& mergedRows,
                       PriceChanges* changes = nullptr);

// The route: every quota library of the installation's library folder; the
// file names of the imported ones are the route's text.
class TQuotaLibraryRoute : public ImportRoute {
 public:
  // ui shows the libraries' notices and takes the progress.
  TQuotaLibraryRoute(Machine& machine, UserInterface* ui) : machine_(machine), ui_(ui) {}
  bool Import(TLoadedPackage& package, const TImportSettings& settings,
              const TInstallation& installation, RouteOutput& output) override;
  // Told before each library is replaced; nullptr for none. Not owned.
  void SetKeeper(LibraryReplaceHook* keeper) { keeper_ = keeper; }

 private:
  Machine& machine_;
  UserInterface* ui_;
  LibraryReplaceHook* keeper_ = nullptr;
};

}  // namespace xxj
