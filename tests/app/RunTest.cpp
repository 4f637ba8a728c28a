// The run over stand-in routes: selection, the import of the ticked rows,
// the summary box, "temp.txt" beside the executable, the removal of the
// temporary folder, and the ways the run ends early.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "AppTestSupport.h"
#include "app/ImportRun.h"
#include "app/UFrmMain.h"
#include "app/ufrmXXJUnzip.h"
#include "support/base/TextEncoding.h"
#include "support/services/MessageDialog.h"
#include "testutil/RecordingUserInterface.h"

namespace xxj::testing {
namespace {

const std::string kReport = "C:\\inst\\temp.txt";
const std::string kFolder = "C:\\temp\\xxjInstal\\";

// The user in front of the selection dialog.
class ScriptedSelection : public TfrmXXJUnzipView {
 public:
  int ShowModal(TfrmXXJUnzip& dialog) override {
    shown = true;
    rowsShown = dialog.dxTLFiles.size();
    if (choose) choose(dialog);
    if (cancel) {
      dialog.btnCancelClick();
    } else {
      dialog.btnOKClick();
    }
    return dialog.ModalResult;
  }
  std::function<void(TfrmXXJUnzip&)> choose;
  bool cancel = false;
  bool shown = false;
  size_t rowsShown = 0;
};

class Run : public ::testing::Test {
 protected:
  Run() {
    window.SetRun(&run);
    window.SetSelectionView(&selection);
    // One 2016 installation the packages go to.
    app.prefix.WriteSystemReg({{"Software\\Wow6432Node\\Velmora\\ZKPM2016_SZ", "CurVer", "1"},
                               {"Software\\Wow6432Node\\Velmora\\ZKPM2016_SZ\\1", "ExePath",
                                "C:\\ZKPM2016_SZ\\Bin\\h.exe"}});
    app.prefix.WriteFile("ZKPM2016_SZ/Bin/h.exe", "");
    WriteInstaller({PackageBytes({"P1", "R1"}), PackageBytes({"P2", "R2"})});
  }

  void WriteInstaller(const std::vector<std::string>& packages) {
    app.prefix.WriteFile(
        "inst/xxjinstall.exe",
        InstallerBytes(packages,
                       Gbk("[ExeRegPath]\r\nExeRegPath16=\\SOFTWARE\\Velmora\\ZKPM2016_SZ\\\r\n"
                           "Remark=说明\r\n")));
  }

  std::string Summary(int count) {
    return Gbk("有") + std::to_string(count) + Gbk("个信息价文件已经安装!");
  }

  AppPrefix app;
  RecordingUserInterface ui;
  RecordingRoutes engines;
  Tfrmmain window;
  TImportRun run{app.machine, ui, window, engines.Routes()};
  ScriptedSelection selection;
};

TEST_F(Run, FirstRowUntickedGivesAReportStartingWithAnEmptyLine) {
  selection.choose = [](TfrmXXJUnzip& dialog) { dialog.SetRowChecked(0, false); };
  window.WMImportProgress(1u << 16 | 1u, "a|b");
  window.FormActivate();
  EXPECT_FALSE(window.lblDekNameVisible()) << "each package starts without a library name";

  const std::string expected = Gbk("\r\n导入：R2\r\n") +
                               Gbk("2016版路径“C:\\ZKPM2016_SZ\\深圳\\定额库\\”下的定额库:") +
                               "\r\na.Dek;\r\n";
  EXPECT_EQ(ReadWindowsFile(app.machine, kReport), expected);
  EXPECT_EQ(window.Caption(), Gbk("正在导入：R2"));
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].caption, Gbk("提示"));
  EXPECT_EQ(ui.dialogs[0].text, Summary(1));
  EXPECT_EQ(ui.openedDocuments, std::vector<std::string>{kReport});
  // Summary, then the report: the box comes before the document opens.
  EXPECT_EQ(ui.events.back(), "open");

  EXPECT_FALSE(app.machine.DirectoryExists(kFolder));
  EXPECT_TRUE(window.Terminated());
  EXPECT_EQ(window.Outcome().end, RunOutcome::End::Completed);
  EXPECT_EQ(window.Outcome().tickedCount, 1);
  EXPECT_EQ(window.Outcome().importedCount, 1);
  EXPECT_FALSE(window.Outcome().contentsFailed);
}

TEST_F(Run, EveryTickedRowIsImportedInListOrder) {
  engines.librariesResult = false;
  window.FormActivate();
  // The failure lines of the driver follow each package's own line.
  const std::string report = ReadWindowsFile(app.machine, kReport);
  EXPECT_EQ(report.find(Gbk("导入：R1\r\n")), 0u);
  EXPECT_NE(report.find(Gbk("\r\n\r\n导入：R2\r\n")), std::string::npos);
  EXPECT_NE(report.find(Gbk("  R2本机没有安装相应的定额库\r\n")), std::string::npos);
  EXPECT_EQ(ui.dialogs.back().text, Summary(0));
  EXPECT_EQ(window.Outcome().tickedCount, 2);
  EXPECT_EQ(window.Outcome().importedCount, 0);
}

TEST_F(Run, NoRowTickedStillShowsTheSummaryAndAnEmptyReport) {
  app.prefix.WriteFile("inst/temp.txt", "an earlier report");
  selection.choose = [](TfrmXXJUnzip& dialog) { dialog.btnSelNoClick(); };
  window.FormActivate();
  EXPECT_TRUE(engines.calls.empty());
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].text, Summary(0));
  EXPECT_TRUE(app.machine.FileExists(kReport));
  EXPECT_EQ(ReadWindowsFile(app.machine, kReport), "");
  EXPECT_EQ(ui.openedDocuments, std::vector<std::string>{kReport});
  EXPECT_FALSE(app.machine.DirectoryExists(kFolder));
}

TEST_F(Run, CancelEndsWithoutImportOrReportAndRemovesTheFolder) {
  selection.cancel = true;
  window.FormActivate();
  EXPECT_EQ(selection.rowsShown, 2u);
  EXPECT_TRUE(engines.calls.empty());
  EXPECT_TRUE(ui.dialogs.empty());
  EXPECT_FALSE(app.machine.FileExists(kReport));
  EXPECT_FALSE(app.machine.DirectoryExists(kFolder));
  EXPECT_TRUE(window.Terminated());
  EXPECT_EQ(window.Outcome().end, RunOutcome::End::Cancelled);
}

TEST_F(Run, WithoutASelectionViewTheListIsAcceptedAndTheRunHappensOnce) {
  window.SetSelectionView(nullptr);
  window.FormActivate();
  EXPECT_EQ(window.Outcome().importedCount, 2);
  window.FormActivate();
  EXPECT_EQ(ui.dialogs.size(), 1u);
}

TEST_F(Run, UnwritableTemporaryFolderShowsTheErrorAndKeepsTheWindow) {
  app.machine.unwritableFolders = {kFolder, "C:\\xxjInstal\\", "D:\\xxjInstal\\"};
  window.FormActivate();
  const std::string message = Gbk("请确认文件夹D:\\xxjInstal\\可写！");
  EXPECT_EQ(ui.applicationErrors, std::vector<std::string>{message});
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].caption, "xxjinstall");
  EXPECT_EQ(ui.dialogs[0].icon, DialogIcon::Error);
  EXPECT_EQ(selection.rowsShown, 0u);
  EXPECT_FALSE(window.Terminated());
  EXPECT_EQ(window.Outcome().end, RunOutcome::End::Failed);
  EXPECT_EQ(window.Outcome().failure, message);
  EXPECT_EQ(window.Caption(), Gbk("自动导入信息价文件"));
  EXPECT_EQ(window.Label1Caption(), Gbk("正在准备数据..."));
  EXPECT_FALSE(app.machine.FileExists(kReport));
}

TEST_F(Run, DamagedPayloadEndsTheRunAfterItsErrorBox) {
  std::string bytes = ReadWindowsFile(app.machine, "C:\\inst\\xxjinstall.exe");
  bytes.resize(bytes.size() - 3);
  app.prefix.WriteFile("inst/xxjinstall.exe", bytes);
  window.FormActivate();
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].caption, Gbk("错误"));
  EXPECT_FALSE(selection.shown) << "no empty selection dialog";
  EXPECT_TRUE(engines.calls.empty());
  EXPECT_TRUE(window.Outcome().contentsFailed);
  EXPECT_EQ(window.Outcome().end, RunOutcome::End::PayloadFailed);
  EXPECT_TRUE(window.Terminated());
  EXPECT_FALSE(app.machine.FileExists(kReport));
  EXPECT_FALSE(app.machine.DirectoryExists(kFolder));
}

TEST_F(Run, PackageWithoutRemarkIsImportedUnderAnEmptyName) {
  WriteInstaller({PackageBytes({"OnlyName", ""})});
  engines.librariesResult = false;
  window.FormActivate();
  EXPECT_EQ(window.Caption(), Gbk("正在导入："));
  const std::string report = ReadWindowsFile(app.machine, kReport);
  EXPECT_EQ(report.find(Gbk("导入：\r\n")), 0u);
  EXPECT_NE(report.find(Gbk("\r\n  本机没有安装相应的定额库\r\n")), std::string::npos);
}

}  // namespace
}  // namespace xxj::testing
