#include "app/UFrmMain.h"

#include <chrono>
#include <thread>

#include "app/udmDek.h"
#include "app/ufrmXXJUnzip.h"
#include "platform/FileStream.h"
#include "platform/Machine.h"
#include "support/Errors.h"
#include "support/FileRoutines.h"
#include "support/MessageDialog.h"
#include "support/TextEncoding.h"
#include "support/TextRoutines.h"
#include "support/UserInterface.h"

namespace xxj {

namespace {

Tfrmmain* gMainWindow = nullptr;

// Above this per cent the bar is hidden: the phase is as good as done.
constexpr int kHideBarAbove = 98;
// The date bounds the run hands the driver: both lie before any real
// package date, so every package keeps the period of its header.
constexpr double kLowerDateBound = 1898.0;
constexpr double kUpperDateBound = 2048.0;

void ProcessPendingMessages() {
  if (UserInterface* ui = CurrentUserInterface()) ui->ProcessMessages();
}

// The report beside the executable, in GBK, every line ended by CR LF.
// Failures are swallowed: the imports are done whatever happens to it.
void SaveAndOpenReport(const ReportLines& report) {
  try {
    const std::string path = ApplicationFolder() + "temp.txt";
    Machine& machine = CurrentMachine();
    if (machine.FileExists(path)) machine.DeleteFile(path);
    {
      TFileStream file(path, kFmCreate);
      for (const std::string& line : report) {
        file.WriteBuffer(line.data(), static_cast<int64_t>(line.size()));
        file.WriteBuffer("\r\n", 2);
      }
    }
    if (UserInterface* ui = CurrentUserInterface()) ui->OpenDocument(path);
  } catch (const Exception&) {
  }
}

}  // namespace

Tfrmmain::Tfrmmain()
    : caption_(Gbk("自动导入信息价文件")),
      panel1Caption_(Gbk("请稍等")),
      label1Caption_(Gbk("正在准备数据...")),
      lblDekNameCaption_(Gbk("定额库名称")) {}

void Tfrmmain::SetCaption(const std::string& caption) {
  caption_ = caption;
  RepaintNow();
}

void Tfrmmain::SetApplicationHint(const std::string& hint) {
  if (hint == applicationHint_) return;
  applicationHint_ = hint;
  ShowApplicationHint();
}

void Tfrmmain::ShowApplicationHint() {
  label1Caption_ = applicationHint_;
}

void Tfrmmain::AppendStatus(const std::string& text, bool reset) {
  if (reset) panel1Caption_ = "    ";
  panel1Caption_ += text;
  RepaintNow();
}

int ProgressPercent(uint32_t wParam) {
  const uint32_t lo = wParam & 0xFFFF;
  const uint32_t hi = wParam >> 16;
  if (lo == 0) return -1;
  // hi × 100 / lo in integers, a remainder of exactly one half going to
  // the even neighbour.
  const uint32_t scaled = hi * 100;
  uint32_t percent = scaled / lo;
  const uint32_t twiceRemainder = 2 * (scaled % lo);
  if (twiceRemainder > lo || (twiceRemainder == lo && percent % 2 == 1)) ++percent;
  return static_cast<int>(percent);
}

void Tfrmmain::WMImportProgress(uint32_t wParam, const char* text) {
  const int percent = ProgressPercent(wParam);
  if (percent >= 0) {
    // The bar's range is 0 to 100; a larger value shows a full bar.
    pgbMainPosition_ = percent > kProgressMax ? kProgressMax : percent;
    if (percent % 10 == 0 && view_ != nullptr) {
      view_->RepaintActiveForm();
      view_->RepaintProgressBar();
    }
    pgbMainVisible_ = percent <= kHideBarAbove;
  }
  if (text != nullptr) {
    const std::string whole = text;
    SetApplicationHint(whole);
    // A GBK character whose second byte is "|" does not split the text.
    const size_t bar = FindInGbk(whole, "|");
    if (bar != std::string::npos) {
      lblDekNameVisible_ = true;
      label1Caption_ = whole.substr(0, bar);
      lblDekNameCaption_ = whole.substr(bar + 1);
    } else {
      label1Caption_ = whole;
    }
  }
  ProcessPendingMessages();
}

void Tfrmmain::FormActivate() {
  if (activated_) return;
  activated_ = true;
  Run();
}

void Tfrmmain::Run() {
  ReportLines report;
  TfrmXXJUnzip dialog;
  try {
    dialog.FormShow();
  } catch (const Exception& error) {
    // The dialog could not be prepared: the application's default error box,
    // and the window stays as it is until the user closes it.
    outcome_.end = RunOutcome::End::Failed;
    outcome_.failure = error.Message();
    if (UserInterface* ui = CurrentUserInterface()) ui->ShowApplicationError(error.Message());
    return;
  }
  outcome_.contentsFailed = dialog.ContentsFailed;
  if (selectionView_ != nullptr) {
    selectionView_->ShowModal(dialog);
  } else {
    dialog.btnOKClick();
  }
  if (dialog.ModalResult == kIdOk) {
    outcome_.end = RunOutcome::End::Completed;
    int imported = 0;
    for (size_t row = 0; row < dialog.dxTLFiles.size(); ++row) {
      const TPackageRow& package = dialog.dxTLFiles[row];
      if (!package.Checked()) continue;
      ++outcome_.tickedCount;
      SetCaption(Gbk("正在导入：") + package.dxc_Commont);
      // The line's place in the list decides the break, not whether an
      // earlier row was imported.
      report.push_back((row == 0 ? Gbk("导入：") : "\r\n" + Gbk("导入：")) + package.dxc_Commont);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      lblDekNameVisible_ = false;
      RepaintNow();
      LibraryOutcomes outcomes;
      if (ImportPackage(package.dxc_Path, &report, true, true, 0, kLowerDateBound, kUpperDateBound,
                        "", &outcomes)) {
        ++imported;
      }
      for (const LibraryOutcome& outcome : outcomes) {
        if (outcome.result == LibraryOutcome::Result::NotWritten) ++outcome_.notWrittenCount;
      }
    }
    outcome_.importedCount = imported;
    ShowMessageDialog(Gbk("有") + std::to_string(imported) + Gbk("个信息价文件已经安装!"),
                      Gbk("提示"), kMbOk);
    SaveAndOpenReport(report);
  } else {
    outcome_.end = RunOutcome::End::Cancelled;
  }
  // A payload that failed to unpack never became TempFolder; its folder goes
  // all the same, so nothing is left behind.
  const TdmDek* dataModule = DataModule();
  const std::string& tempFolder = dataModule != nullptr && !dataModule->TempFolder.empty()
                                      ? dataModule->TempFolder
                                      : dialog.Folder();
  DeleteFolderTree(tempFolder, true);
  terminated_ = true;
}

void Tfrmmain::RepaintNow() {
  if (view_ != nullptr) view_->Repaint();
}

int FindRunningHostEdition() {
  struct Checked {
    const char* executable;
    int year;
  };
  static constexpr Checked kChecked[] = {{"ZKPM2011.EXE", 2012},
                                         {"ZKPM2012.EXE", 2012},
                                         {"ZKPM2006.EXE", 2006},
                                         {"ZKPM2010.EXE", 2010},
                                         {"ZKPM2008.EXE", 2008}};
  for (const std::string& name : CurrentMachine().RunningProcessNames()) {
    const std::string upper = UpperAscii(name);
    for (const Checked& checked : kChecked) {
      if (upper.find(checked.executable) != std::string::npos) return checked.year;
    }
  }
  return 0;
}

bool StopForRunningHost() {
  const int year = FindRunningHostEdition();
  if (year == 0) return false;
  MessageDialog("Zenvo" + std::to_string(year) +
                    Gbk("软件正在运行中，不允许升级。\r\n请退出计价软件后再安装。"),
                Gbk("提示"), kMbOk);
  return true;
}

Tfrmmain* MainWindow() {
  return gMainWindow;
}

ScopedMainWindow::ScopedMainWindow(Tfrmmain& window) : previous_(gMainWindow) {
  gMainWindow = &window;
}

ScopedMainWindow::~ScopedMainWindow() {
  gMainWindow = previous_;
}

}  // namespace xxj
