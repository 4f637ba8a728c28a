#pragma once
// TdmDek, the application-wide data module: the import settings of the
// current package, the installations found on the machine, the driver that
// imports one package into all of them, and the legacy engine's database
// work for the 2006 edition.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xxj {

class TXxjFile;

// The run's report: ordered lines, saved as "temp.txt"; a line may itself
// hold CR LF.
using ReportLines = std::vector<std::string>;

class TdmDek {
 public:
  TdmDek();
  ~TdmDek();
  TdmDek(const TdmDek&) = delete;
  TdmDek& operator=(const TdmDek&) = delete;

  // --- Import settings of the current package (set by ImportPackage) ---
  double StartDate = 0;  // day numbers
  double EndDate = 0;
  int32_t StartYear = 0;  // set by the legacy engine
  int32_t EndYear = 0;
  bool WritePrices = true;
  bool WithDescriptions = true;
  int32_t SupplementMode = 0;  // 0: replace prices; otherwise fill zero prices only
  std::string PackageName;
  int32_t PackageLibraryId = 0;
  bool SinglePriceLayout = false;  // set by the legacy engine, per database

  // --- Installations (DiscoverInstallations) and the unpacked packages ---
  std::vector<std::string> LegacyInstallFolders;
  std::vector<std::string> InstallFolders;
  std::string TempFolder;

  // --- The legacy engine (2006 edition), SQL over its quota databases ---
  // Adds the connection string of every quota database the installation's
  // "DekSetUp.ini" lists; always true.
  bool ListQuotaDatabases(const std::string& installFolder, std::vector<std::string>& list);
  // Imports the open package into every quota database of the installation;
  // true whenever it runs to its end.
  bool ImportIntoLegacyInstall(TXxjFile& package, const std::string& installFolder,
                               ReportLines& report, const std::string& editionLabel);
  int ExecSQL(const std::string& sql);

 private:
  // The legacy engine's connection, command and queries.
  struct LegacyDatabase;
  std::unique_ptr<LegacyDatabase> legacy_;
};

// The application's data module, or nullptr before it is created.
TdmDek* DataModule();

// Makes module the data module for the life of the object.
class ScopedDataModule {
 public:
  explicit ScopedDataModule(TdmDek& module);
  ~ScopedDataModule();
  ScopedDataModule(const ScopedDataModule&) = delete;
  ScopedDataModule& operator=(const ScopedDataModule&) = delete;

 private:
  TdmDek* previous_;
};

}  // namespace xxj
