/*
 * Drives one package through every installation. ImportPackage takes the package OpenAhead
 * prepared for the same path, or opens it now, and fills dm_.Settings from its header and the
 * caller's bounds before any route runs, because each route reads those settings.
 * ImportLoadedPackage then runs the 2006 stage and after it the later editions; each
 * installation's route adds to outcomes, and those outcomes are noted in the receipt and turned
 * into report lines. SetDryRun and SetReceipt take effect only on ImportPackage calls made after
 * them, and OpenAhead helps only when the next ImportPackage names the same path.
 */
#include "app/PackageImport.h"

#include "app/RunReceipt.h"
#include "app/udmDek.h"
#include "import/StatusLine.h"
#include "package/LoadedPackage.h"
#include "platform/IniFile.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/LibraryId.h"
#include "support/base/TextEncoding.h"
#include "support/base/TextRoutines.h"
#include "support/services/FileRoutines.h"
#include "support/services/MessageDialog.h"
#include "support/services/Trace.h"

namespace xxj {

namespace {

// The folders as one text, each ended by CR LF, as the trace shows lists.
std::string ListText(const std::vector<std::string>& folders) {
  std::string text;
  for (const std::string& folder : folders) text += folder + "\r\n";
  return text;
}

// The package name as the header holds it, cut before its first "{".
std::string PackageNameOf(const PackageHeader& header) {
  const std::string name = header.Name();
  // find yields npos when there is no "{", and substr(0, npos) keeps the whole name: "Shenzhen{x}"
  // gives "Shenzhen", "Shenzhen" stays "Shenzhen".
  return name.substr(0, name.find('{'));
}

TImportSettings SettingsOf(const TLoadedPackage& package, bool writePrices, bool withDescriptions,
                           int32_t supplementMode, double lowerBound, double upperBound) {
  TImportSettings settings;
  settings.StartDate = package.StartDate();
  settings.EndDate = package.EndDate();
  // The bounds only narrow the period. With a package period of 100..200, a lower bound of 150 and
  // an upper bound of 120, start becomes 150, and end stays 200 because 120 is not after 150.
  if (lowerBound > settings.StartDate) settings.StartDate = lowerBound;
  if (upperBound < settings.EndDate && upperBound > settings.StartDate)
    settings.EndDate = upperBound;
  settings.WritePrices = writePrices;
  settings.WithDescriptions = withDescriptions;
  settings.SupplementMode = supplementMode;
  settings.PackageName = PackageNameOf(package.Header());
  settings.PackageLibraryId = NormalizeLibraryId(package.Header().LibraryId());
  return settings;
}

}  // namespace

TPackageImport::TPackageImport(Machine& machine, UserInterface* ui, TdmDek& dataModule,
                               ImportRoutes routes, StatusLine& status)
    : machine_(machine), ui_(ui), dm_(dataModule), routes_(routes), status_(status) {}

bool TPackageImport::ImportPackage(const std::string& packagePath, const std::string& remark,
                                   ReportLines* report, bool writePrices, bool withDescriptions,
                                   int32_t supplementMode, double lowerBound, double upperBound,
                                   const std::string& legacyFolder, LibraryOutcomes* outcomes) {
  // A missing file gets no box and no report line, and nothing is deleted; a package opened ahead
  // is dropped all the same.
  if (!machine_.FileExists(packagePath)) {
    opened_.reset();
    return false;
  }
  bool result = false;
  try {
    ReportLines ownReport;
    // Without a caller's report, the lines still gather locally so the box below can show them.
    ReportLines& lines = report != nullptr ? *report : ownReport;
    LibraryOutcomes ownOutcomes;
    bool success = false;
    {
      // Opened once; every route and library shares it, and it is closed
      // before the package file is deleted.
      const std::unique_ptr<TLoadedPackage> package = TakeOpenedPackage(packagePath);
      dm_.Settings = SettingsOf(*package, writePrices, withDescriptions, supplementMode,
                                lowerBound, upperBound);
      dm_.Settings.DryRun = dryRun_;
      // A receipt tells how many prices changed, as the dry run does.
      dm_.Settings.CountEveryChange = receipt_ != nullptr;
      if (receipt_ != nullptr) {
        receipt_->name = dm_.Settings.PackageName;
        receipt_->libraryId = dm_.Settings.PackageLibraryId;
        // The day numbers are doubles, and the cast drops any fraction of a day.
        receipt_->startDay = static_cast<int64_t>(dm_.Settings.StartDate);
        receipt_->endDay = static_cast<int64_t>(dm_.Settings.EndDate);
      }
      success = ImportLoadedPackage(*package, lines, legacyFolder,
                                    outcomes != nullptr ? *outcomes : ownOutcomes);
    }
    // Reached only when no exception was raised, so an import that raised returns false.
    result = success;
    if (report != nullptr) {
      // With a report, success adds no line here; the stages have already written their lines.
      if (!success) lines.push_back("  " + remark + Gbk("本机没有安装相应的定额库"));
    } else {
      MessageDialog(ui_,
                    success ? Gbk("本机安装的相应定额库导入信息成功！") + JoinReport(&lines)
                            : Gbk("本机没有安装相应的定额库，导入终止！"),
                    Gbk("安装完成"), kMbOk);
    }
  } catch (const EAbort&) {
    // Its message was shown where it was raised.
  } catch (const Exception& error) {
    MessageDialog(ui_, Gbk("导入信息价失败：") + error.Message(), Gbk("提示"),
                  kMbOk | kMbIconInformation);
  }
  // A package opened ahead that failed to open here is still held.
  opened_.reset();
  // Runs after either catch; this also covers a package that threw while it was being opened.
  if (machine_.FileExists(packagePath)) machine_.DeleteFile(packagePath);
  return result;
}

TPackageImport::~TPackageImport() = default;

void TPackageImport::OpenAhead(const std::string& packagePath) {
  // The earlier package is released first, so at most one package is held ahead.
  opened_.reset();
  try {
    opened_ = std::make_unique<TLoadedPackage>(machine_, packagePath);
    opened_->DecodeAhead();
  } catch (...) {
    // ImportPackage opens it again and tells why it does not open.
    opened_.reset();
  }
}

std::unique_ptr<TLoadedPackage> TPackageImport::TakeOpenedPackage(const std::string& packagePath) {
  std::unique_ptr<TLoadedPackage> opened = std::move(opened_);
  // Paths are compared as strings, so a different spelling of the same file opens it a second
  // time.
  if (opened && opened->Path() == packagePath) return opened;
  opened.reset();
  return std::make_unique<TLoadedPackage>(machine_, packagePath);
}

bool TPackageImport::ImportLoadedPackage(TLoadedPackage& package, ReportLines& report,
                                         const std::string& legacyFolder,
                                         LibraryOutcomes& outcomes) {
  bool success = false;
  {
    // The destructor writes the end mark even when the 2006 stage throws; that exception then
    // skips the later editions and reaches ImportPackage.
    struct StageEnd {
      Machine& machine;
      ~StageEnd() { TraceLine(machine, Gbk("06版结束")); }
    } stageEnd{machine_};
    success = ImportIntoLegacyEdition(package, report, legacyFolder, outcomes);
  }
  // The 2006 result goes in as success, so the later stage reports failure only when both stages
  // failed.
  return ImportIntoLaterEditions(package, report, success, outcomes);
}

// 2006 stage: the named legacy installation, or every one the run found.
bool TPackageImport::ImportIntoLegacyEdition(TLoadedPackage& package, ReportLines& report,
                                             const std::string& legacyFolder,
                                             LibraryOutcomes& outcomes) {
  TraceLine(machine_, Gbk("06版路径") + legacyFolder);
  // A named folder's errors are not caught here and no outcome lines are added for it; they
  // propagate to ImportPackage.
  if (!legacyFolder.empty()) {
    const size_t first = outcomes.size();
    const bool imported =
        RunRoute(routes_.legacyDatabases, package, {legacyFolder, ""}, report, outcomes);
    NoteInReceipt(outcomes, first, "2006", legacyFolder, "legacy-database");
    return imported;
  }
  TraceLine(machine_, Gbk("取得06版安装路径"));
  TraceLine(machine_, Gbk("06版安装目录个数") + std::to_string(dm_.LegacyInstallFolders.size()));
  TraceLine(machine_, ListText(dm_.LegacyInstallFolders));
  TraceLine(machine_, Gbk("产品数量") + std::to_string(dm_.LegacyInstallFolders.size()));
  bool success = false;
  for (const std::string& folder : dm_.LegacyInstallFolders) {
    const size_t first = outcomes.size();
    try {
      status_.AppendStatus(Gbk("导入数据到2006版"), true);
      // Combined with |=, so one folder that imports makes the stage succeed, and every folder is
      // still tried.
      success |=
          RunRoute(routes_.legacyDatabases, package, {folder, "Zenvo2006"}, report, outcomes);
    } catch (const Exception& error) {
      // Caught for each folder, so an error in one leaves the rest to run.
      InstallationFailed(error, folder, outcomes);
    }
    // Runs after the catch, so the error outcome InstallationFailed adds is noted as well.
    NoteInReceipt(outcomes, first, "2006", folder, "legacy-database");
    AddOutcomeLines(report, outcomes, first);
  }
  return success;
}

// Later editions: the quota-library route unless the installation takes the
// new price format, then the plug-in route, each installation on its own.
// success carries the 2006 stage's result in and the whole call's out. A
// plug-in route the installation does not use counts for nothing.
bool TPackageImport::ImportIntoLaterEditions(TLoadedPackage& package, ReportLines& report,
                                             bool success, LibraryOutcomes& outcomes) {
  // Holds the last folder's edition once the loop ends, so the end trace and the failure line name
  // that edition; if EditionOfFolder throws, the previous value stays.
  std::string edition = "2012";
  TraceLine(machine_, Gbk("12版/13版安装目录个数：") + std::to_string(dm_.InstallFolders.size()));
  TraceLine(machine_, ListText(dm_.InstallFolders));
  for (const std::string& folder : dm_.InstallFolders) {
    const size_t first = outcomes.size();
    const TInstallation installation{folder, ""};
    // The outcomes from noted on are the route's that runs.
    size_t noted = first;
    const char* route = "quota-library";
    try {
      edition = EditionOfFolder(folder);
      status_.AppendStatus(Gbk("导入数据到") + edition + Gbk("版"), true);
      // The path is rewritten only for the report; the routes get folder unchanged.
      const std::string shownFolder = ReplaceAll(folder, "\\Bin", Gbk("\\深圳\\定额库"));
      if (!UsesNewPriceFormat(machine_, folder)) {
        std::string text;
        success |= RunRoute(routes_.quotaLibraries, package, installation, report, outcomes, &text);
        report.push_back(edition + Gbk("版路径“") + shownFolder + Gbk("”下的定额库:") + "\r\n" +
                         text);
      } else {
        // This branch runs no quota route; the line only names the installation, and the plug-in
        // route below does the work.
        report.push_back(edition + Gbk("版路径“") + shownFolder + Gbk("”下相应定额库"));
      }
      NoteInReceipt(outcomes, noted, edition, folder, route);
      noted = outcomes.size();
      route = "editor-plugin";
      success |= RunRoute(routes_.editorPlugin, package, installation, report, outcomes);
    } catch (const Exception& error) {
      // The error outcome names the installation's quota-library folder, not the install folder.
      InstallationFailed(error, QuotaLibraryFolder(folder), outcomes);
    }
    NoteInReceipt(outcomes, noted, edition, folder, route);
    AddOutcomeLines(report, outcomes, first);
  }
  TraceLine(machine_, edition + Gbk("版结束"));
  // When there are no installations, this line is never added, whatever success is.
  if (!dm_.InstallFolders.empty() && !success) {
    report.push_back(edition + Gbk("版价格文件") + ExtractFileName(package.Path()) +
                     Gbk("导入失败。"));
  }
  return success;
}

bool TPackageImport::RunRoute(ImportRoute& route, TLoadedPackage& package,
                              const TInstallation& installation, ReportLines& report,
                              LibraryOutcomes& outcomes, std::string* text) {
  // The text starts empty, so a route that writes none leaves *text empty.
  RouteOutput output{report, outcomes, {}};
  const bool imported = route.Import(package, dm_.Settings, installation, output);
  if (text != nullptr) *text = std::move(output.text);
  return imported;
}

// An installation whose route raised: none of its libraries took the prices,
// unless the error was the silent abort of a package without prices.
void TPackageImport::InstallationFailed(const Exception& error, const std::string& folder,
                                        LibraryOutcomes& outcomes) const {
  TraceLine(machine_, Gbk("导入") + dm_.Settings.PackageName + Gbk("异常：") + error.Message());
  // An abort is traced but gets no outcome, so its libraries get no line either.
  if (dynamic_cast<const EAbort*>(&error) != nullptr) return;
  outcomes.push_back(NotWritten(folder, "import-error", Gbk("导入出错：") + error.Message()));
}

void TPackageImport::NoteInReceipt(const LibraryOutcomes& outcomes, size_t first,
                                   const std::string& edition, const std::string& folder,
                                   const char* route) const {
  if (receipt_ == nullptr) return;
  // Each outcome is copied into the receipt along with its edition, folder and route.
  for (size_t i = first; i < outcomes.size(); ++i)
    receipt_->libraries.push_back({edition, folder, route, outcomes[i]});
}

// A real run names each library not written and each whose prices were
// already in; a dry run tells every one.
void TPackageImport::AddOutcomeLines(ReportLines& report, const LibraryOutcomes& outcomes,
                                     size_t first) const {
  for (size_t i = first; i < outcomes.size(); ++i) {
    // A dry run lists every outcome; a real run lists only the two kinds below, so written
    // libraries that took new prices give no line.
    if (dryRun_) {
      report.push_back(DryRunLine(outcomes[i]));
    } else if (outcomes[i].result == LibraryOutcome::Result::NotWritten) {
      report.push_back(NotWrittenLine(outcomes[i]));
    } else if (IsUpToDate(outcomes[i])) {
      report.push_back(UpToDateLine(outcomes[i]));
    }
  }
}

std::string JoinReport(const ReportLines* report) {
  if (report == nullptr || report->empty()) return {};
  // Lines {"a", "b"} give "\ra\rb\r".
  std::string text = "\r";
  for (const std::string& line : *report) text += line + "\r";
  return text;
}

bool UsesNewPriceFormat(Machine& machine, const std::string& installFolder) {
  // The file name is appended directly, so installFolder must end with "\"; a missing key reads as
  // 0, which means the old format.
  return IniFile(machine, installFolder + "velmora.ini")
             .ReadInteger("AppConfig", "UseNewVerXXJ", 0) == 1;
}

}  // namespace xxj
