#pragma once
// The package import driver: one unpacked package into every installation
// the run found, the 2006 edition first, then the later editions, each
// through its routes, with the report's lines, the trace and the outcome of
// every library.

#include <cstdint>
#include <memory>
#include <string>

#include "import/ImportRoute.h"

namespace xxj {

class Exception;
class Machine;
struct ReceiptPackage;
class StatusLine;
class TdmDek;
class UserInterface;

class TPackageImport {
 public:
  // ui shows the outcome box of a package imported without a report;
  // dataModule holds the installations found and receives each package's
  // settings; status shows the edition being served.
  TPackageImport(Machine& machine, UserInterface* ui, TdmDek& dataModule, ImportRoutes routes,
                 StatusLine& status);
  ~TPackageImport();

  // A dry run: the routes write nothing, and the report tells for every
  // library what the import would change in it or why it would not be
  // written.
  void SetDryRun(bool dryRun) { dryRun_ = dryRun; }
  // Where the next ImportPackage notes the package's name, library id and
  // period and, for every library, its installation, route and outcome;
  // nullptr for nowhere. Not owned.
  void SetReceipt(ReceiptPackage* receipt) { receipt_ = receipt; }

  // Imports the package into every installation of the data module (or into
  // legacyFolder alone for the 2006 edition), writing the report's lines into
  // report; without a report it keeps its own and shows the outcome in a
  // box. remark names the package in the line that says nothing was
  // installed. The package's period is narrowed to the bounds (day numbers).
  // Deletes the package file whatever happens. True when at least one route
  // imported it. Every library and database meant to take the prices gets
  // its outcome in outcomes, when given; each one not written also gets a
  // report line.
  bool ImportPackage(const std::string& packagePath, const std::string& remark, ReportLines* report,
                     bool writePrices, bool withDescriptions, int32_t supplementMode,
                     double lowerBound, double upperBound, const std::string& legacyFolder,
                     LibraryOutcomes* outcomes = nullptr);
  // Opens the package the next ImportPackage call imports and starts
  // decoding it on a thread of its own, so that the decoding overlaps what
  // the caller does first. A package that does not open is left to
  // ImportPackage, which tells why.
  void OpenAhead(const std::string& packagePath);

 private:
  // The package OpenAhead opened for packagePath, or the package opened now.
  std::unique_ptr<TLoadedPackage> TakeOpenedPackage(const std::string& packagePath);
  bool ImportLoadedPackage(TLoadedPackage& package, ReportLines& report,
                           const std::string& legacyFolder, LibraryOutcomes& outcomes);
  bool ImportIntoLegacyEdition(TLoadedPackage& package, ReportLines& report,
                               const std::string& legacyFolder, LibraryOutcomes& outcomes);
  bool ImportIntoLaterEditions(TLoadedPackage& package, ReportLines& report, bool success,
                               LibraryOutcomes& outcomes);
  bool RunRoute(ImportRoute& route, TLoadedPackage& package, const TInstallation& installation,
                ReportLines& report, LibraryOutcomes& outcomes, std::string* text = nullptr);
  void InstallationFailed(const Exception& error, const std::string& folder,
                          LibraryOutcomes& outcomes) const;
  // Notes the outcomes from first on in the receipt, as the route's in the
  // installation.
  void NoteInReceipt(const LibraryOutcomes& outcomes, size_t first, const std::string& edition,
                     const std::string& folder, const char* route) const;
  // The report's lines for the libraries of one installation, from first on.
  void AddOutcomeLines(ReportLines& report, const LibraryOutcomes& outcomes, size_t first) const;

  Machine& machine_;
  UserInterface* ui_;
  TdmDek& dm_;
  ImportRoutes routes_;
  StatusLine& status_;
  bool dryRun_ = false;
  ReceiptPackage* receipt_ = nullptr;
  std::unique_ptr<TLoadedPackage> opened_;  // by OpenAhead, until ImportPackage takes it
};

// The report as one text for a box: empty without lines, otherwise a CR
// followed by every line, each ended by a CR.
std::string JoinReport(const ReportLines* report);

// True when the installation's "velmora.ini" sets [AppConfig] UseNewVerXXJ
// to 1: its libraries take prices through the plug-in only.
bool UsesNewPriceFormat(Machine& machine, const std::string& installFolder);

}  // namespace xxj
