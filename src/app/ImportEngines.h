#pragma once
// The three import routes as the driver sees them. The default forwards to
// the engines; tests install stand-ins to watch what the driver asks and to
// script the engines' answers.

#include <string>

#include "app/udmDek.h"
#include "import/EditorPluginImport.h"
#include "import/LibraryOutcome.h"

namespace xxj {

class TLoadedPackage;

class ImportEngines {
 public:
  virtual ~ImportEngines() = default;

  // 2006 edition: every legacy quota database of the installation.
  virtual bool ImportIntoLegacyInstall(TdmDek& dataModule, TLoadedPackage& package,
                                       const std::string& installFolder, ReportLines& report,
                                       const std::string& editionLabel, LibraryOutcomes& outcomes);
  // Later editions: every ".Dek" quota library of libraryFolder; report is
  // the engine's own text for the run's report.
  virtual bool ImportIntoQuotaLibraries(TLoadedPackage& package, const std::string& libraryFolder,
                                        std::string& report, LibraryOutcomes& outcomes);
  // Later editions: the installation's price-editor plug-in.
  virtual PluginResult ImportThroughEditorPlugin(const TLoadedPackage& package,
                                                 const std::string& hostFolder,
                                                 const std::string& libraryFolder);
};

// The engines the driver calls: the real ones unless a test installed others.
ImportEngines& CurrentImportEngines();

// Installs engines for the life of the object, then restores the previous ones.
class ScopedImportEngines {
 public:
  explicit ScopedImportEngines(ImportEngines& engines);
  ~ScopedImportEngines();
  ScopedImportEngines(const ScopedImportEngines&) = delete;
  ScopedImportEngines& operator=(const ScopedImportEngines&) = delete;

 private:
  ImportEngines* previous_;
};

}  // namespace xxj
