/*
 * Holds the engines the import driver calls behind a single file-local pointer. By default the
 * pointer names an instance whose methods forward straight to the data module and the free import
 * functions. ScopedImportEngines swaps other engines in for its lifetime, and saving the previous
 * pointer lets nested scopes unwind in reverse order.
 */
#include "app/ImportEngines.h"

#include "import/EditorPluginImport.h"
#include "import/QuotaLibraryImport.h"
#include "package/LoadedPackage.h"

namespace xxj {
namespace {

ImportEngines realEngines;
// Starts at the forwarding engines, so CurrentImportEngines always has an object to return.
ImportEngines* current = &realEngines;

}  // namespace

bool ImportEngines::ImportIntoLegacyInstall(TdmDek& dataModule, TLoadedPackage& package,
                                            const std::string& installFolder, ReportLines& report,
                                            const std::string& editionLabel,
                                            LibraryOutcomes& outcomes) {
  // The 2006 route is carried out by the data module itself, not by a free function.
  return dataModule.ImportIntoLegacyInstall(package, installFolder, report, editionLabel, outcomes);
}

bool ImportEngines::ImportIntoQuotaLibraries(TLoadedPackage& package,
                                             const std::string& libraryFolder, std::string& report,
                                             LibraryOutcomes& outcomes) {
  return xxj::ImportIntoQuotaLibraries(package, libraryFolder, report, outcomes);
}

PluginResult ImportEngines::ImportThroughEditorPlugin(const TLoadedPackage& package,
                                                      const std::string& hostFolder,
                                                      const std::string& libraryFolder) {
  // The plug-in route is handed only the package's path, not the loaded package.
  return xxj::ImportThroughEditorPlugin(package.Path(), hostFolder, libraryFolder);
}

ImportEngines& CurrentImportEngines() {
  return *current;
}

ScopedImportEngines::ScopedImportEngines(ImportEngines& engines) : previous_(current) {
  // The earlier engines are saved first, so the destructor puts back whichever engines were
  // current, even when scopes are nested.
  current = &engines;
}

ScopedImportEngines::~ScopedImportEngines() {
  current = previous_;
}

}  // namespace xxj
