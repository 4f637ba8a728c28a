#pragma once
// The run as one pipeline: the installer's packages unpacked, the
// installations found once, then each ticked package loaded once and taken
// through every route into the report; the summary box, the report file and
// the removal of the temporary folder. The machine, the front end and the
// progress window that observes the run are handed to it.

#include <memory>
#include <string>

#include "import/ImportRoute.h"
#include "import/StatusLine.h"

namespace xxj {

class LibraryKeeper;
struct ReceiptPackage;
class TdmDek;
struct TPackageRow;
class Machine;
struct RunReceipt;
class TfrmXXJUnzip;
class TfrmXXJUnzipView;
class UserInterface;

// How the run ended, for a front end that reports it (an unattended run's
// exit status).
struct RunOutcome {
  enum class End {
    NotRun,     // the run has not started
    Cancelled,  // the selection dialog closed without OK
    Completed,  // the ticked packages went through the import
    Failed,     // the selection dialog could not be prepared; see failure
    // The payload did not unpack: its error box ended the run, with no
    // selection to offer.
    PayloadFailed,
  };
  End end = End::NotRun;
  std::string failure;  // GBK, the error shown for End::Failed
  // The dialog stopped listing at an error: a damaged payload or a package
  // that does not open.
  bool contentsFailed = false;
  int tickedCount = 0;
  // Packages whose every library and database meant to take the prices took
  // them: the count the summary gives.
  int importedCount = 0;
  // Libraries and databases meant to take prices that did not; each is
  // named in the report with its reason.
  int notWrittenCount = 0;
  // Packages that went nowhere, though no library failed: the package did
  // not open, or no installation takes it.
  int packagesNotImported = 0;
  // "temp.txt" could not be saved beside the executable; reportFailure (GBK)
  // says why, naming the file.
  bool reportSaved = true;
  std::string reportFailure;
};

// The exit status of an unattended run: 0 every library and database meant
// to take prices took them and the report was saved, 1 a package, a library
// or the report was not written, 2 the run could not start or its packages
// are damaged.
int UnattendedExitStatus(const RunOutcome& outcome);

// The summary box's text: "有N个信息价文件已经安装!", then, after a run with
// failures, how many libraries and packages were not imported.
std::string SummaryText(const RunOutcome& outcome);

// What the progress window does for the run besides its status line.
class RunObserver : public StatusLine {
 public:
  // A package's turn begins: the window names it and forgets the library
  // name of the last one.
  virtual void PackageStarted(const std::string& remark) = 0;
};

class TImportRun {
 public:
  // With the real routes.
  TImportRun(Machine& machine, UserInterface& ui, RunObserver& window);
  // With routes of the caller's choosing.
  TImportRun(Machine& machine, UserInterface& ui, RunObserver& window, ImportRoutes routes);
  ~TImportRun();
  TImportRun(const TImportRun&) = delete;
  TImportRun& operator=(const TImportRun&) = delete;

  // The whole run. selection shows the selection dialog; without one the
  // dialog is accepted as listed, as in an unattended run.
  RunOutcome Run(TfrmXXJUnzipView* selection);

  // A dry run goes through everything up to writing and writes nothing: no
  // library, database, plug-in call or "temp.txt". Its report, shown in a
  // box of its own instead of the summary, tells for every library what the
  // import would change or why it would not be written.
  void SetDryRun(bool dryRun) { dryRun_ = dryRun; }
  // Keeps the old version of every library and database the standard
  // routes write, so the run can be undone; nullptr for none. Not owned.
  void SetKeeper(LibraryKeeper* keeper);
  // Where the run notes how it ended, the installations it found and, for
  // each ticked package, its name, period, SHA-256 and what became of every
  // library; nullptr for nowhere. Not owned.
  void SetReceipt(RunReceipt* receipt) { receipt_ = receipt; }

 private:
  struct StandardRoutes;
  RunOutcome RunWithoutReceipt(TfrmXXJUnzipView* selection);
  void NoteInstallations(const TdmDek& dataModule);
  ReceiptPackage* NotePackage(const TPackageRow& package);
  void ImportTickedPackages(const TfrmXXJUnzip& dialog, RunOutcome& outcome);
  void SaveAndOpenReport(const ReportLines& report, RunOutcome& outcome);
  void ShowDryRunReport(const ReportLines& report);

  Machine& machine_;
  UserInterface& ui_;
  RunObserver& window_;
  std::unique_ptr<StandardRoutes> standard_;  // null when the caller chose the routes
  ImportRoutes routes_;
  bool dryRun_ = false;
  RunReceipt* receipt_ = nullptr;
};

}  // namespace xxj
