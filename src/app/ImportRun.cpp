#include "app/ImportRun.h"

#include <chrono>
#include <thread>

#include "app/PackageImport.h"
#include "app/RunReceipt.h"
#include "app/udmDek.h"
#include "app/ufrmXXJUnzip.h"
#include "import/EditorPluginImport.h"
#include "import/LegacyDatabaseImport.h"
#include "import/LibraryKeeper.h"
#include "import/QuotaLibraryImport.h"
#include "platform/FileStream.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"
#include "support/services/MessageDialog.h"
#include "support/services/UserInterface.h"

namespace xxj {

namespace {

const char* EndWord(RunOutcome::End end) {
  switch (end) {
    case RunOutcome::End::NotRun:
      break;
    case RunOutcome::End::Cancelled:
      return "cancelled";
    case RunOutcome::End::Completed:
      return "completed";
    case RunOutcome::End::Failed:
      return "failed";
    case RunOutcome::End::PayloadFailed:
      return "payload-failed";
  }
  return "not-run";
}

// The date bounds the run hands the driver: both lie before any real
// package date, so every package keeps the period of its header.
constexpr double kLowerDateBound = 1898.0;
constexpr double kUpperDateBound = 2048.0;

int CountNotWritten(const LibraryOutcomes& outcomes) {
  int count = 0;
  for (const LibraryOutcome& outcome : outcomes) {
    if (outcome.result == LibraryOutcome::Result::NotWritten) ++count;
  }
  return count;
}

// What a run with failures adds to the summary: how many libraries and
// packages did not take the prices; nothing after a full success.
std::vector<std::string> FailureLines(const RunOutcome& outcome) {
  std::vector<std::string> lines;
  if (outcome.notWrittenCount > 0)
    lines.push_back(Gbk("有") + std::to_string(outcome.notWrittenCount) +
                    Gbk("个定额库或数据库没有写入，原因见报告"));
  if (outcome.packagesNotImported > 0)
    lines.push_back(Gbk("有") + std::to_string(outcome.packagesNotImported) +
                    Gbk("个信息价文件没有导入，原因见报告"));
  return lines;
}

}  // namespace

int UnattendedExitStatus(const RunOutcome& outcome) {
  using End = RunOutcome::End;
  if (outcome.end == End::Failed || outcome.contentsFailed) return 2;
  if (outcome.end != End::Completed) return 0;
  const bool everyPackage = outcome.importedCount == outcome.tickedCount;
  return everyPackage && outcome.notWrittenCount == 0 && outcome.reportSaved ? 0 : 1;
}

std::string SummaryText(const RunOutcome& outcome) {
  std::string text =
      Gbk("有") + std::to_string(outcome.importedCount) + Gbk("个信息价文件已经安装!");
  for (const std::string& line : FailureLines(outcome)) text += "\r\n" + line;
  return text;
}

struct TImportRun::StandardRoutes {
  StandardRoutes(Machine& machine, UserInterface& ui, StatusLine& status)
      : legacyDatabases(machine, &ui, status),
        quotaLibraries(machine, &ui),
        editorPlugin(machine, ui) {}
  TLegacyDatabaseImport legacyDatabases;
  TQuotaLibraryRoute quotaLibraries;
  TEditorPluginRoute editorPlugin;
};

TImportRun::TImportRun(Machine& machine, UserInterface& ui, RunObserver& window)
    : machine_(machine),
      ui_(ui),
      window_(window),
      standard_(std::make_unique<StandardRoutes>(machine, ui, window)),
      routes_{standard_->legacyDatabases, standard_->quotaLibraries, standard_->editorPlugin} {}

TImportRun::TImportRun(Machine& machine, UserInterface& ui, RunObserver& window,
                       ImportRoutes routes)
    : machine_(machine), ui_(ui), window_(window), routes_(routes) {}

TImportRun::~TImportRun() = default;

void TImportRun::SetKeeper(LibraryKeeper* keeper) {
  if (!standard_) return;
  standard_->legacyDatabases.SetKeeper(keeper);
  standard_->quotaLibraries.SetKeeper(keeper);
  standard_->editorPlugin.SetKeeper(keeper);
}

RunOutcome TImportRun::Run(TfrmXXJUnzipView* selection) {
  const RunOutcome outcome = RunWithoutReceipt(selection);
  if (receipt_ != nullptr) {
    receipt_->dryRun = dryRun_;
    receipt_->end = EndWord(outcome.end);
    receipt_->failure = outcome.failure;
  }
  return outcome;
}

RunOutcome TImportRun::RunWithoutReceipt(TfrmXXJUnzipView* selection) {
  RunOutcome outcome;
  TfrmXXJUnzip dialog(machine_, &ui_);
  try {
    dialog.FormShow();
  } catch (const Exception& error) {
    // The dialog could not be prepared: the application's default error box,
    // and the window stays as it is until the user closes it.
    outcome.end = RunOutcome::End::Failed;
    outcome.failure = error.Message();
    ui_.ShowApplicationError(machine_, error.Message());
    return outcome;
  }
  outcome.contentsFailed = dialog.ContentsFailed;
  if (dialog.ContentsFailed && dialog.dxTLFiles.empty()) {
    // A payload that did not unpack lists nothing to choose from: its error
    // box is the run's last word, not an empty list and "有0个…已经安装!".
    outcome.end = RunOutcome::End::PayloadFailed;
  } else {
    if (selection != nullptr) {
      selection->ShowModal(dialog);
    } else {
      dialog.btnOKClick();
    }
    if (dialog.ModalResult == kIdOk) {
      outcome.end = RunOutcome::End::Completed;
      ImportTickedPackages(dialog, outcome);
    } else {
      outcome.end = RunOutcome::End::Cancelled;
    }
  }
  // A payload that failed to unpack never became the temporary folder of
  // the packages; its folder goes all the same, so nothing is left behind.
  DeleteFolderTree(machine_, dialog.Folder(), true);
  return outcome;
}

void TImportRun::ImportTickedPackages(const TfrmXXJUnzip& dialog, RunOutcome& outcome) {
  ReportLines report;
  TdmDek dataModule(machine_);
  dataModule.TempFolder = dialog.TempFolder();
  bool discovered = false;
  TPackageImport driver(machine_, &ui_, dataModule, routes_, window_);
  driver.SetDryRun(dryRun_);
  for (size_t row = 0; row < dialog.dxTLFiles.size(); ++row) {
    const TPackageRow& package = dialog.dxTLFiles[row];
    if (!package.Checked()) continue;
    ++outcome.tickedCount;
    // The line's place in the list decides the break, not whether an
    // earlier row was imported.
    report.push_back((row == 0 ? Gbk("导入：") : "\r\n" + Gbk("导入：")) + package.dxc_Commont);
    window_.PackageStarted(package.dxc_Commont);
    // The pause lets the window show the package's name. Meanwhile the
    // package decodes and, before the first package, the installations are
    // looked for: they do not change while the run goes on.
    const auto pauseEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    driver.OpenAhead(package.dxc_Path);
    if (!discovered) {
      dataModule.DiscoverInstallations();
      discovered = true;
      NoteInstallations(dataModule);
    }
    std::this_thread::sleep_until(pauseEnd);
    LibraryOutcomes outcomes;
    ReceiptPackage* noted = NotePackage(package);
    driver.SetReceipt(noted);
    const bool imported =
        driver.ImportPackage(package.dxc_Path, package.dxc_Commont, &report, true, true, 0,
                             kLowerDateBound, kUpperDateBound, "", &outcomes);
    // A package counts as installed only when every library meant to take
    // its prices took them: one route's success says nothing of the others.
    const int notWritten = CountNotWritten(outcomes);
    outcome.notWrittenCount += notWritten;
    if (imported && notWritten == 0) {
      ++outcome.importedCount;
    } else if (notWritten == 0) {
      ++outcome.packagesNotImported;
    }
    if (noted != nullptr) noted->imported = imported && notWritten == 0;
  }
  if (dryRun_) {
    ShowDryRunReport(report);
    return;
  }
  const std::vector<std::string> failures = FailureLines(outcome);
  if (!failures.empty()) {
    // The report ends as the box does, so the file and the terminal say
    // the same.
    report.push_back("\r\n" + Gbk("有") + std::to_string(outcome.importedCount) +
                     Gbk("个信息价文件已经安装!"));
    report.insert(report.end(), failures.begin(), failures.end());
  }
  ShowMessageDialog(&ui_, SummaryText(outcome), Gbk("提示"), kMbOk);
  SaveAndOpenReport(report, outcome);
}

void TImportRun::NoteInstallations(const TdmDek& dataModule) {
  if (receipt_ == nullptr) return;
  for (const std::string& folder : dataModule.LegacyInstallFolders)
    receipt_->installations.push_back({"2006", folder});
  for (const std::string& folder : dataModule.InstallFolders)
    receipt_->installations.push_back({EditionOfFolder(folder), folder});
}

ReceiptPackage* TImportRun::NotePackage(const TPackageRow& package) {
  if (receipt_ == nullptr) return nullptr;
  // Hashed before the import, which deletes the unpacked file.
  receipt_->packages.push_back(
      {package.dxc_FileName, package.dxc_Commont, {}, 0, 0, 0,
       FileSha256(machine_, package.dxc_Path), false, {}});
  return &receipt_->packages.back();
}

// The report of a dry run says first that it is one, then as the real
// report would, every library's line.
void TImportRun::ShowDryRunReport(const ReportLines& report) {
  std::string text = Gbk("试运行：没有写入任何文件。导入将做如下改变：");
  for (const std::string& line : report) text += "\r\n" + line;
  ShowMessageDialog(&ui_, text, Gbk("试运行"), kMbOk);
}

// The report beside the executable, in GBK, every line ended by CR LF. A
// report that cannot be saved is not lost silently: a box names the file and
// the reason and shows the report itself, and the run counts as failed. A
// report saved but not opened (no program to show it) is left at that.
void TImportRun::SaveAndOpenReport(const ReportLines& report, RunOutcome& outcome) {
  const std::string path = ApplicationFolder(machine_) + "temp.txt";
  try {
    if (machine_.FileExists(path)) machine_.DeleteFile(path);
    TFileStream file(machine_, path, kFmCreate);
    for (const std::string& line : report) {
      file.WriteBuffer(line.data(), static_cast<int64_t>(line.size()));
      file.WriteBuffer("\r\n", 2);
    }
  } catch (const Exception& error) {
    // A half-written report would pass for the whole one.
    machine_.DeleteFile(path);
    outcome.reportSaved = false;
    outcome.reportFailure = Gbk("报告没有保存：") + error.Message();
    std::string text = outcome.reportFailure + "\r\n" + Gbk("报告内容：");
    for (const std::string& line : report) text += "\r\n" + line;
    ShowMessageDialog(&ui_, text, Gbk("错误"), kMbIconError);
    return;
  }
  try {
    ui_.OpenDocument(machine_, path);
  } catch (const Exception&) {
  }
}

}  // namespace xxj
