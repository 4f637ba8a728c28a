#include "app/ImportEngines.h"

#include "import/EditorPluginImport.h"
#include "import/QuotaLibraryImport.h"

namespace xxj {
namespace {

ImportEngines realEngines;
ImportEngines* current = &realEngines;

}  // namespace

bool ImportEngines::ImportIntoLegacyInstall(TdmDek& dataModule, TXxjFile& package,
                                            const std::string& installFolder, ReportLines& report,
                                            const std::string& editionLabel) {
  return dataModule.ImportIntoLegacyInstall(package, installFolder, report, editionLabel);
}

bool ImportEngines::ImportIntoQuotaLibraries(const std::string& packagePath,
                                             const std::string& libraryFolder,
                                             std::string& report) {
  return xxj::ImportIntoQuotaLibraries(packagePath, libraryFolder, report);
}

bool ImportEngines::ImportThroughEditorPlugin(const std::string& packagePath,
                                              const std::string& hostFolder,
                                              const std::string& libraryFolder) {
  return xxj::ImportThroughEditorPlugin(packagePath, hostFolder, libraryFolder);
}

ImportEngines& CurrentImportEngines() { return *current; }

ScopedImportEngines::ScopedImportEngines(ImportEngines& engines) : previous_(current) {
  current = &engines;
}

ScopedImportEngines::~ScopedImportEngines() { current = previous_; }

}  // namespace xxj
