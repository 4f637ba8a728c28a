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

// Runs whole imports through Tfrmmain and TImportRun on a prefix machine, with recording routes
// and a recording user interface, and checks what each ending leaves behind. The fixture connects
// the window to the run and to a scripted selection view, makes one 2016 installation visible, and
// packs an installer holding two packages. Each test then calls FormActivate, which does
// selection, import, summary and report in one call. The checks read the report at kReport, the
// recorded dialogs, events and opened documents, whether kFolder still exists, and the RunOutcome
// the window keeps.
const std::string kReport = "C:\\inst\\temp.txt";
// The first temporary folder name the run picks; every ending except the unwritable case expects
// it removed.
const std::string kFolder = "C:\\temp\\xxjInstal\\";

// The user in front of the selection dialog.
class ScriptedSelection : public TfrmXXJUnzipView {
 public:
  // shown and rowsShown are noted before choose runs, so rowsShown counts the unpacked rows even
  // if choose changes ticks.
  int ShowModal(TfrmXXJUnzip& dialog) override {
    shown = true;
    rowsShown = dialog.dxTLFiles.size();
    if (choose) choose(dialog);
    // The button that is clicked sets ModalResult, and the run reads that value to decide whether
    // to import.
    if (cancel) {
      dialog.btnCancelClick();
    } else {
      dialog.btnOKClick();
    }
    return dialog.ModalResult;
  }
  // When empty, the rows stay as unpacked, which the selection dialog's own tests show all ticked.
  std::function<void(TfrmXXJUnzip&)> choose;
  bool cancel = false;
  // Stays false when the run ends before selection, as with a damaged payload or an unwritable
  // folder.
  bool shown = false;
  size_t rowsShown = 0;
};

class Run : public ::testing::Test {
 protected:
  // The window needs its run and view before FormActivate; a test may still replace the view, or
  // set it to null.
  Run() {
    window.SetRun(&run);
    window.SetSelectionView(&selection);
    // One 2016 installation the packages go to.
    app.prefix.WriteSystemReg({{"Software\\Wow6432Node\\Velmora\\ZKPM2016_SZ", "CurVer", "1"},
                               {"Software\\Wow6432Node\\Velmora\\ZKPM2016_SZ\\1", "ExePath",
                                "C:\\ZKPM2016_SZ\\Bin\\h.exe"}});
    // The executable must exist as a file for the installation to count; its content does not
    // matter.
    app.prefix.WriteFile("ZKPM2016_SZ/Bin/h.exe", "");
    // Two packages, each a name and a remark; the caption and report name them by the remarks R1
    // and R2.
    WriteInstaller({PackageBytes({"P1", "R1"}), PackageBytes({"P2", "R2"})});
  }

  // Replaces the installer the fixture wrote; the INI gives the 2016 registry path under
  // ExeRegPath16 and a Remark.
  void WriteInstaller(const std::vector<std::string>& packages) {
    app.prefix.WriteFile(
        "inst/xxjinstall.exe",
        InstallerBytes(packages,
                       Gbk("[ExeRegPath]\r\nExeRegPath16=\\SOFTWARE\\Velmora\\ZKPM2016_SZ\\\r\n"
                           "Remark=说明\r\n")));
  }

  // The box's first sentence, holding the count of imported packages; failure sentences are
  // appended after it.
  std::string Summary(int count) {
    return Gbk("有") + std::to_string(count) + Gbk("个信息价文件已经安装!");
  }

  AppPrefix app;
  RecordingUserInterface ui;
  RecordingRoutes engines;
  Tfrmmain window;
  // Members are built in declaration order, so run can take machine, ui, window and routes
  // declared above it.
  TImportRun run{app.machine, ui, window, engines.Routes()};
  ScriptedSelection selection;
};

TEST_F(Run, FirstRowUntickedGivesAReportStartingWithAnEmptyLine) {
  selection.choose = [](TfrmXXJUnzip& dialog) { dialog.SetRowChecked(0, false); };
  // A progress message arriving before the run, with 1 in both 16-bit halves (65537) and two
  // names, must not leave the library name shown.
  window.WMImportProgress(1u << 16 | 1u, "a|b");
  window.FormActivate();
  EXPECT_FALSE(window.lblDekNameVisible()) << "each package starts without a library name";

  // Only R2 is imported, and the report lists the one library, a.Dek, under the installation's
  // library folder.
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

  // After a completed run the temporary folder is gone and the window terminates; one row was
  // ticked and one was imported.
  EXPECT_FALSE(app.machine.DirectoryExists(kFolder));
  EXPECT_TRUE(window.Terminated());
  EXPECT_EQ(window.Outcome().end, RunOutcome::End::Completed);
  EXPECT_EQ(window.Outcome().tickedCount, 1);
  EXPECT_EQ(window.Outcome().importedCount, 1);
  EXPECT_FALSE(window.Outcome().contentsFailed);
}

TEST_F(Run, EveryTickedRowIsImportedInListOrder) {
  // Every library call fails, so both rows are tried but neither counts as imported.
  engines.librariesResult = false;
  window.FormActivate();
  // The failure lines of the driver follow each package's own line.
  const std::string report = ReadWindowsFile(app.machine, kReport);
  // R1's line opens the report at offset 0; R2's line follows after an empty line.
  EXPECT_EQ(report.find(Gbk("导入：R1\r\n")), 0u);
  EXPECT_NE(report.find(Gbk("\r\n\r\n导入：R2\r\n")), std::string::npos);
  EXPECT_NE(report.find(Gbk("  R2本机没有安装相应的定额库\r\n")), std::string::npos);
  EXPECT_EQ(ui.dialogs.back().text, Summary(0) + Gbk("\r\n有2个信息价文件没有导入，原因见报告"));
  EXPECT_EQ(window.Outcome().tickedCount, 2);
  EXPECT_EQ(window.Outcome().importedCount, 0);
}

TEST_F(Run, NoRowTickedStillShowsTheSummaryAndAnEmptyReport) {
  // An older report is written first, so the test proves the run empties it instead of keeping it.
  app.prefix.WriteFile("inst/temp.txt", "an earlier report");
  selection.choose = [](TfrmXXJUnzip& dialog) { dialog.btnSelNoClick(); };
  window.FormActivate();
  // With nothing ticked, no route is called, yet the summary still shows and the report still
  // opens.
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
  // Two rows shown means the packages were unpacked before the cancel, and that folder must still
  // be removed.
  EXPECT_EQ(selection.rowsShown, 2u);
  EXPECT_TRUE(engines.calls.empty());
  EXPECT_TRUE(ui.dialogs.empty());
  EXPECT_FALSE(app.machine.FileExists(kReport));
  EXPECT_FALSE(app.machine.DirectoryExists(kFolder));
  EXPECT_TRUE(window.Terminated());
  EXPECT_EQ(window.Outcome().end, RunOutcome::End::Cancelled);
}

TEST_F(Run, WithoutASelectionViewTheListIsAcceptedAndTheRunHappensOnce) {
  // With a null view the unpacked list is accepted as is; the second FormActivate adds no box, so
  // one window runs only once.
  window.SetSelectionView(nullptr);
  window.FormActivate();
  EXPECT_EQ(window.Outcome().importedCount, 2);
  window.FormActivate();
  EXPECT_EQ(ui.dialogs.size(), 1u);
}

TEST_F(Run, UnwritableTemporaryFolderShowsTheErrorAndKeepsTheWindow) {
  // All three candidate folders fail, and the message names D:\xxjInstal\, the last one tried.
  app.machine.unwritableFolders = {kFolder, "C:\\xxjInstal\\", "D:\\xxjInstal\\"};
  window.FormActivate();
  const std::string message = Gbk("请确认文件夹D:\\xxjInstal\\可写！");
  EXPECT_EQ(ui.applicationErrors, std::vector<std::string>{message});
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].caption, "xxjinstall");
  EXPECT_EQ(ui.dialogs[0].icon, DialogIcon::Error);
  EXPECT_EQ(selection.rowsShown, 0u);
  // On this failure the window stays open with its first captions, and no report file is made.
  EXPECT_FALSE(window.Terminated());
  EXPECT_EQ(window.Outcome().end, RunOutcome::End::Failed);
  EXPECT_EQ(window.Outcome().failure, message);
  EXPECT_EQ(window.Caption(), Gbk("自动导入信息价文件"));
  EXPECT_EQ(window.Label1Caption(), Gbk("正在准备数据..."));
  EXPECT_FALSE(app.machine.FileExists(kReport));
}

TEST_F(Run, DamagedPayloadEndsTheRunAfterItsErrorBox) {
  std::string bytes = ReadWindowsFile(app.machine, "C:\\inst\\xxjinstall.exe");
  // Removing the last three bytes damages the payload, so the run stops at its error box before
  // selection.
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
  // The package has an empty remark, so the caption and report show the remark, empty, and not the
  // name OnlyName.
  WriteInstaller({PackageBytes({"OnlyName", ""})});
  engines.librariesResult = false;
  window.FormActivate();
  EXPECT_EQ(window.Caption(), Gbk("正在导入："));
  const std::string report = ReadWindowsFile(app.machine, kReport);
  EXPECT_EQ(report.find(Gbk("导入：\r\n")), 0u);
  // The reason line keeps its two-space indent even with no package name before it.
  EXPECT_NE(report.find(Gbk("\r\n  本机没有安装相应的定额库\r\n")), std::string::npos);
}

// What the summary counts and says, for packages whose libraries took the
// prices or not: the box, the report's end and the unattended exit status
// tell the same.
TEST_F(Run, TheSummaryCountsOnlyPackagesEveryLibraryOfWhichTookThePrices) {
  const std::string lib = Gbk("C:\\ZKPM2016_SZ\\深圳\\定额库\\");
  // A library the route wrote, and one it left unwritten with a reason.
  const LibraryOutcome written{lib + "a.Dek", LibraryOutcome::Result::Written, {}, {}, {}};
  const LibraryOutcome unwritten = NotWritten(lib + "b.Dek", "save-failed", Gbk("磁盘空间不足"));
  struct Case {
    const char* name;
    std::vector<LibraryOutcomes> outcomesByPackage;
    bool librariesResult;
    std::string summary;  // UTF-8, after "有N个信息价文件已经安装!"
    int imported;
    int exitStatus;
  };
  // A package counts as imported only if every library it touched was written: case two gives 1
  // imported and one unwritten library. The exit status is 0 only when everything was written.
  const Case cases[] = {
      {"every library written", {{written}, {written}}, true, "", 2, 0},
      // The first package left a library unwritten; the second wrote all.
      {"first package partly written",
       {{written, unwritten}, {written}},
       true,
       "\r\n有1个定额库或数据库没有写入，原因见报告",
       1,
       1},
      {"every library failed",
       {{unwritten}, {unwritten}},
       false,
       "\r\n有2个定额库或数据库没有写入，原因见报告",
       0,
       1},
      // No library failed, but no route took the packages.
      {"nothing took the packages",
       {{}, {}},
       false,
       "\r\n有2个信息价文件没有导入，原因见报告",
       0,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own prefix, boxes, routes and window, so no report or dialog carries
    // over. With no selection view set, both rows are imported.
    AppPrefix prefix;
    RecordingUserInterface boxes;
    RecordingRoutes routes;
    routes.librariesResult = c.librariesResult;
    // Call n of the library route returns outcomesByPackage[n], one list per package in list
    // order.
    routes.librariesOutcomesByCall = {c.outcomesByPackage.begin(), c.outcomesByPackage.end()};
    prefix.prefix.WriteSystemReg({{"Software\\Wow6432Node\\Velmora\\ZKPM2016_SZ", "CurVer", "1"},
                                  {"Software\\Wow6432Node\\Velmora\\ZKPM2016_SZ\\1", "ExePath",
                                   "C:\\ZKPM2016_SZ\\Bin\\h.exe"}});
    prefix.prefix.WriteFile("ZKPM2016_SZ/Bin/h.exe", "");
    prefix.prefix.WriteFile(
        "inst/xxjinstall.exe",
        InstallerBytes({PackageBytes({"P1", "R1"}), PackageBytes({"P2", "R2"})},
                       Gbk("[ExeRegPath]\r\nExeRegPath16=\\SOFTWARE\\Velmora\\ZKPM2016_SZ\\\r\n")));
    Tfrmmain main;
    TImportRun importRun(prefix.machine, boxes, main, routes.Routes());
    main.SetRun(&importRun);
    main.FormActivate();

    const RunOutcome& outcome = main.Outcome();
    EXPECT_EQ(outcome.importedCount, c.imported);
    EXPECT_EQ(UnattendedExitStatus(outcome), c.exitStatus);
    const std::string summary = Summary(c.imported) + Gbk(c.summary);
    ASSERT_EQ(boxes.dialogs.size(), 1u);
    EXPECT_EQ(boxes.dialogs[0].text, summary) << Utf8FromGbk(boxes.dialogs[0].text);
    const std::string report = ReadWindowsFile(prefix.machine, kReport);
    // The offset where the box text would begin if the report ends with it plus "\r\n". For a
    // 100-byte report and a 20-byte summary, end is 78: bytes 74 to 77 are the empty line, 78 to
    // 97 the text, 98 and 99 the final line break.
    const size_t end = report.size() - summary.size() - 2;
    if (c.summary.empty()) {
      // When everything was written, the count sentence does not appear in the report at all.
      EXPECT_EQ(report.find(Gbk("已经安装")), std::string::npos) << Utf8FromGbk(report);
    } else {
      // The report ends with the box's text, after an empty line.
      EXPECT_EQ(report.substr(end - 2), "\r\n" + summary + "\r\n") << Utf8FromGbk(report);
      EXPECT_EQ(report.substr(end - 4, 4), "\r\n\r\n") << Utf8FromGbk(report);
    }
    // Only the partly written case gives its first package two outcomes; the unwritten library
    // appears indented with the reason passed to NotWritten.
    if (c.outcomesByPackage[0].size() > 1) {
      EXPECT_NE(report.find(Gbk("   b.Dek 未导入：磁盘空间不足\r\n")), std::string::npos)
          << Utf8FromGbk(report);
    }
  }
}

// A report that cannot be saved beside the executable is no silent loss:
// a box names the file and the reason and shows the report, and the
// unattended run fails. An installer outside the prefix's drives is named
// by its Linux path.
TEST_F(Run, AReportThatCannotBeSavedIsToldAndFailsTheRun) {
  // A copy outside the prefix's drives maps to a Z: path, as checked below.
  const std::filesystem::path outside = app.prefix.Path() / "outside";
  std::filesystem::create_directories(outside);
  std::filesystem::copy_file(app.prefix.DriveC() / "inst" / "xxjinstall.exe",
                             outside / "xxjinstall.exe");
  app.machine.executablePath = app.machine.FromUnixPath((outside / "xxjinstall.exe").string());
  ASSERT_EQ(app.machine.executablePath.rfind("Z:\\", 0), 0u) << app.machine.executablePath;
  // The executable's folder, made read-only so that temp.txt cannot be created beside it.
  const std::string folder = app.machine.executablePath.substr(
      0, app.machine.executablePath.size() - std::string("xxjinstall.exe").size());
  app.machine.readOnlyFolders = {folder};
  window.FormActivate();

  EXPECT_FALSE(window.Outcome().reportSaved);
  EXPECT_EQ(UnattendedExitStatus(window.Outcome()), 1);
  // No document is opened, and a second error box follows the summary.
  EXPECT_TRUE(ui.openedDocuments.empty());
  ASSERT_EQ(ui.dialogs.size(), 2u);
  EXPECT_EQ(ui.dialogs[0].text, Summary(2));
  const std::string& box = ui.dialogs[1].text;
  EXPECT_EQ(ui.dialogs[1].icon, DialogIcon::Error);
  const std::string shown = (outside / "temp.txt").string();
  // The box names the file by its Linux path, never by the Z: form, and then carries the report
  // text.
  EXPECT_EQ(box.find(Gbk("报告没有保存：无法创建文件") + GbkFromUtf8(shown) + Gbk("：拒绝访问")),
            0u)
      << Utf8FromGbk(box);
  EXPECT_EQ(box.find("Z:\\"), std::string::npos) << Utf8FromGbk(box);
  EXPECT_NE(box.find(Gbk("导入：R2")), std::string::npos)
      << "the report itself: " << Utf8FromGbk(box);
  EXPECT_FALSE(std::filesystem::exists(outside / "temp.txt"));
}

}  // namespace
}  // namespace xxj::testing
