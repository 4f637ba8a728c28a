// The selection dialog's model: the temporary folder it picks, the packages
// it unpacks and lists, the remark, and what a damaged installer leaves.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "AppTestSupport.h"
#include "app/PackageExtraction.h"
#include "app/ufrmXXJUnzip.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/MessageDialog.h"
#include "testutil/ErrorText.h"
#include "testutil/RecordingUserInterface.h"

namespace xxj::testing {
namespace {

// Tests TfrmXXJUnzip and its extraction helpers on a prefix machine. FormShow picks a temporary
// folder through PrepareTempFolder, unpacks each package of C:\inst\xxjinstall.exe into it as a
// file named by a braced GUID with .xxj, and fills dxTLFiles and the remark memo. Damage gives one
// error box and sets ContentsFailed. Each work folder holds a file named xxjowner- and a process
// id. PrepareTempFolder reuses folders whose owner is gone and passes over others by adding digits
// to the name, with kFolder as the first name.
const std::string kFolder = "C:\\temp\\xxjInstal\\";
// No process has this id.
const char* const kDeadOwnerMark = "xxjowner-4294967294";

std::string OwnMark(Machine& machine) {
  // The mark file name for this process; tests write it to make a folder look owned by a live
  // installer.
  return "xxjowner-" + std::to_string(machine.ProcessId());
}

// What a folder holds besides the owner mark of this run.
std::vector<std::string> UnpackedEntries(Machine& machine, const std::string& folder) {
  std::vector<std::string> names = FolderEntries(machine, folder);
  // The run writes this mark into its own folder, so removing it lets emptiness checks count only
  // packages.
  std::erase(names, OwnMark(machine));
  return names;
}

class SelectionDialog : public ::testing::Test {
 protected:
  // The INI is given in UTF-8 and packed as GBK.
  void WriteInstaller(const std::vector<std::string>& packages, const std::string& iniUtf8) {
    WriteInstallerBytes(InstallerBytes(packages, Gbk(iniUtf8)));
  }
  void WriteInstallerBytes(const std::string& bytes) {
    app.prefix.WriteFile("inst/xxjinstall.exe", bytes);
  }

  AppPrefix app;
  RecordingUserInterface ui;
  // Built after app and ui; tests that need a fresh state build their own dialog.
  TfrmXXJUnzip dialog{app.machine, &ui};
};

TEST_F(SelectionDialog, ListsEveryPackageByRemarkOrNameAndShowsTheRemark) {
  const std::string first = PackageBytes({"深圳信息价", "2019年12月深圳"});
  const std::string second = PackageBytes({"罗湖信息价", ""});
  WriteInstaller({first, second},
                 "[ExeRegPath]\r\nExeRegPath = \\SOFTWARE\\Velmora\\ZKPM2006_SZ\\\r\n"
                 "Remark = 第一行||第二行|三\r\n");
  dialog.FormShow();
  EXPECT_FALSE(dialog.ContentsFailed);
  EXPECT_TRUE(ui.dialogs.empty());
  EXPECT_EQ(dialog.Folder(), kFolder);
  EXPECT_EQ(dialog.TempFolder(), kFolder);
  ASSERT_EQ(dialog.dxTLFiles.size(), 2u);
  // The path format: kFolder, a braced uppercase GUID, then .xxj.
  const std::regex name(
      R"(C:\\temp\\xxjInstal\\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}\.xxj)");
  for (int i = 0; i < 2; ++i) {
    const TPackageRow& row = dialog.dxTLFiles[i];
    EXPECT_EQ(row.dxc_Check, "True");
    EXPECT_EQ(row.dxc_ID, i);
    EXPECT_TRUE(std::regex_match(row.dxc_Path, name)) << row.dxc_Path;
    EXPECT_EQ(ReadWindowsFile(app.machine, row.dxc_Path), i == 0 ? first : second);
  }
  EXPECT_EQ(dialog.dxTLFiles[0].dxc_Name, Gbk("2019年12月深圳"));
  EXPECT_EQ(dialog.dxTLFiles[0].dxc_Commont, Gbk("2019年12月深圳"));
  // With no remark, the row name falls back to the package name and the comment stays empty.
  EXPECT_EQ(dialog.dxTLFiles[1].dxc_Name, Gbk("罗湖信息价"));
  EXPECT_EQ(dialog.dxTLFiles[1].dxc_Commont, "");
  // In the remark, "||" becomes a line break while a single "|" stays as it is.
  EXPECT_EQ(dialog.mmoRemark, Gbk("第一行\r\n第二行|三"));
  EXPECT_TRUE(dialog.mmoRemarkVisible);
  EXPECT_EQ(dialog.FixedOuterHeight, 0);
  // The INI text as packed, followed by the packages' digests.
  const std::string ini = ReadWindowsFile(app.machine, kFolder + "2006ExeRegPath.ini");
  // The INI is copied verbatim and followed by a [PackageSHA256] section.
  EXPECT_EQ(ini.find(Gbk("[ExeRegPath]\r\nExeRegPath = \\SOFTWARE\\Velmora\\ZKPM2006_SZ\\\r\n"
                         "Remark = 第一行||第二行|三\r\n[PackageSHA256]\r\n")),
            0u)
      << ini;
}

TEST_F(SelectionDialog, CountZeroStillUnpacksOnePackage) {
  const std::string package = PackageBytes({"N", "R"});
  std::string bytes = InstallerBytes({package}, "[ExeRegPath]\r\nRemark=x\r\n");
  // Zeroing the four bytes that start eight from the end still yields the one package.
  bytes.replace(bytes.size() - 8, 4, std::string(4, '\0'));
  WriteInstallerBytes(bytes);
  dialog.FormShow();
  ASSERT_EQ(dialog.dxTLFiles.size(), 1u);
  EXPECT_EQ(ReadWindowsFile(app.machine, dialog.dxTLFiles[0].dxc_Path), package);
}

TEST_F(SelectionDialog, EmptyOrMissingRemarkHidesTheMemo) {
  // A blank Remark, no Remark key and no INI text each hide the memo and set FixedOuterHeight to
  // 303, compared with 0 while the memo shows.
  for (const char* ini : {"[ExeRegPath]\r\nRemark=\r\n", "[ExeRegPath]\r\n", ""}) {
    TfrmXXJUnzip fresh(app.machine, &ui);
    WriteInstaller({PackageBytes({"N", "R"})}, ini);
    fresh.FormShow();
    EXPECT_EQ(fresh.mmoRemark, "") << ini;
    EXPECT_FALSE(fresh.mmoRemarkVisible) << ini;
    EXPECT_EQ(fresh.FixedOuterHeight, 303) << ini;
  }
}

TEST_F(SelectionDialog, LeftoverFoldersAreRemovedOrPassedOver) {
  WriteInstaller({PackageBytes({"N", "R"})}, "");
  // A leftover that can go is removed and its name used again.
  app.prefix.WriteFile("temp/xxjInstal/old.xxj", "old");
  dialog.FormShow();
  EXPECT_EQ(dialog.Folder(), kFolder);
  EXPECT_FALSE(app.machine.FileExists(kFolder + "old.xxj"));

  // One that will not go (a read-only file in it) gives the next names.
  const auto stuck = app.prefix.WriteFile("temp/xxjInstal/keep/stuck.xxj", "");
  std::filesystem::permissions(stuck, std::filesystem::perms::owner_read);
  // Each call passes over the folders made before it and adds the next digit to the last name: 1,
  // then 12, then 123.
  EXPECT_EQ(PrepareTempFolder(app.machine), "C:\\temp\\xxjInstal1\\");
  EXPECT_EQ(PrepareTempFolder(app.machine), "C:\\temp\\xxjInstal12\\");
  EXPECT_EQ(PrepareTempFolder(app.machine), "C:\\temp\\xxjInstal123\\");
  EXPECT_TRUE(app.machine.FileExists(kFolder + "keep\\stuck.xxj"));
}

// The folder a run works in carries its owner's mark. Another installer's
// live folder is passed over, even under the first name; a numbered folder
// whose owner is gone (a killed run) is removed and its name used again; an
// unmarked numbered folder may belong to anyone and stays.
TEST_F(SelectionDialog, LeftoverFoldersGoOnlyWhenTheirOwnerIsGone) {
  // The first name holds a live owner's mark, xxjInstal1 a dead owner's mark, and xxjInstal12 has
  // no mark.
  app.prefix.WriteFile("temp/xxjInstal/" + OwnMark(app.machine), "");
  app.prefix.WriteFile("temp/xxjInstal/live.xxj", "live");
  app.prefix.WriteFile("temp/xxjInstal1/" + std::string(kDeadOwnerMark), "");
  app.prefix.WriteFile("temp/xxjInstal1/killed.xxj", "killed");
  app.prefix.WriteFile("temp/xxjInstal12/unmarked.xxj", "unmarked");

  // xxjInstal1 is emptied and reused, keeping only the new mark; the other two folders are
  // untouched.
  EXPECT_EQ(PrepareTempFolder(app.machine), "C:\\temp\\xxjInstal1\\");
  EXPECT_TRUE(app.machine.FileExists(kFolder + "live.xxj"));
  EXPECT_EQ(FolderEntries(app.machine, "C:\\temp\\xxjInstal1\\"),
            std::vector<std::string>{OwnMark(app.machine)});
  EXPECT_TRUE(app.machine.FileExists("C:\\temp\\xxjInstal12\\unmarked.xxj"));

  // The first name's folder of a run that is gone goes as before.
  std::filesystem::remove(app.prefix.DriveC() / "temp/xxjInstal" / OwnMark(app.machine));
  app.prefix.WriteFile("temp/xxjInstal/" + std::string(kDeadOwnerMark), "");
  EXPECT_EQ(PrepareTempFolder(app.machine), kFolder);
  EXPECT_FALSE(app.machine.FileExists(kFolder + "live.xxj"));
}

TEST_F(SelectionDialog, UnwritableTemporaryFolderFallsBackToDrivesThenFails) {
  app.machine.unwritableFolders = {kFolder};
  EXPECT_EQ(PrepareTempFolder(app.machine), "C:\\xxjInstal\\");
  app.machine.unwritableFolders = {kFolder, "C:\\xxjInstal\\"};
  // Removes the folder the first call made, so the second call finds no folder left by this test.
  std::filesystem::remove_all(app.prefix.DriveC() / "xxjInstal");
  EXPECT_EQ(ErrorOf([this] { PrepareTempFolder(app.machine); }),
            Gbk("请确认文件夹D:\\xxjInstal\\可写！"));
  // FormShow raises the same error and leaves TempFolder empty.
  EXPECT_EQ(ErrorOf([&] { dialog.FormShow(); }), Gbk("请确认文件夹D:\\xxjInstal\\可写！"));
  EXPECT_EQ(dialog.TempFolder(), "");
}

TEST_F(SelectionDialog, DamagedPayloadIsShownAndNothingIsUnpacked) {
  const std::string whole = InstallerBytes({PackageBytes({"A", "a"}), PackageBytes({"B", "b"})},
                                           "[ExeRegPath]\r\nRemark=r\r\n");
  // Cuts at the start, inside the header, in the middle, and one byte short of the whole.
  for (const size_t cut : {size_t{0}, size_t{7}, size_t{700}, whole.size() - 1}) {
    ui.dialogs.clear();
    TfrmXXJUnzip fresh(app.machine, &ui);
    WriteInstallerBytes(whole.substr(0, cut));
    fresh.FormShow();
    EXPECT_TRUE(fresh.ContentsFailed) << cut;
    EXPECT_TRUE(fresh.dxTLFiles.empty()) << cut;
    EXPECT_TRUE(UnpackedEntries(app.machine, fresh.Folder()).empty()) << cut;
    EXPECT_EQ(dialog.TempFolder(), "") << cut;
    ASSERT_EQ(ui.dialogs.size(), 1u) << cut;
    EXPECT_EQ(ui.dialogs[0].caption, Gbk("错误"));
    EXPECT_EQ(ui.dialogs[0].icon, DialogIcon::Error);
    // The error text names the installer's path.
    EXPECT_NE(ui.dialogs[0].text.find("C:\\inst\\xxjinstall.exe"), std::string::npos)
        << Utf8FromGbk(ui.dialogs[0].text);
  }
}

TEST_F(SelectionDialog, FullDiskLeavesNoHalfWrittenPackage) {
  WriteInstaller({PackageBytes({"A", "a"}), PackageBytes({"B", "b"})}, "[ExeRegPath]\r\n");
  app.machine.writeBudget = 512 + 100;  // the first package and part of the second
  dialog.FormShow();
  // -1 lifts the write limit again for the checks below.
  app.machine.writeBudget = -1;
  EXPECT_TRUE(dialog.ContentsFailed);
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].caption, Gbk("错误"));
  // Only the whole first package stays; the cut one is gone.
  const std::vector<std::string> left = UnpackedEntries(app.machine, kFolder);
  ASSERT_EQ(left.size(), 1u);
  // The one entry left is the first package, byte for byte.
  EXPECT_EQ(ReadWindowsFile(app.machine, kFolder + left[0]), PackageBytes({"A", "a"}));
}

TEST_F(SelectionDialog, PackageThatDoesNotOpenStopsTheListAfterTheRowsBefore) {
  std::string bad = PackageBytes({"B", "b"});
  bad[2] = 0;  // kind 0
  WriteInstaller({PackageBytes({"A", "a"}), bad, PackageBytes({"C", "c"})}, "");
  dialog.FormShow();
  EXPECT_TRUE(dialog.ContentsFailed);
  // The list stops after the row before the bad package; unlike a damaged payload, TempFolder
  // keeps the folder.
  ASSERT_EQ(dialog.dxTLFiles.size(), 1u);
  EXPECT_EQ(dialog.dxTLFiles[0].dxc_Name, "a");
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].caption, Gbk("错误"));
  EXPECT_NE(ui.dialogs[0].text.find(Gbk("格式无效")), std::string::npos);
  EXPECT_EQ(dialog.TempFolder(), kFolder);
}

TEST_F(SelectionDialog, ButtonsSetTheResultAndTheChecks) {
  WriteInstaller({PackageBytes({"A", "a"}), PackageBytes({"B", "b"})}, "");
  dialog.FormShow();
  dialog.btnSelNoClick();
  EXPECT_EQ(dialog.dxTLFiles[0].dxc_Check, "False");
  EXPECT_EQ(dialog.dxTLFiles[1].dxc_Check, "False");
  dialog.SetRowChecked(1, true);
  EXPECT_TRUE(dialog.dxTLFiles[1].Checked());
  dialog.btnSelAllClick();
  EXPECT_TRUE(dialog.dxTLFiles[0].Checked());
  // ModalResult stays 0 until a closing button is clicked, and the last click sets it.
  EXPECT_EQ(dialog.ModalResult, 0);
  dialog.btnCancelClick();
  EXPECT_EQ(dialog.ModalResult, kIdCancel);
  dialog.btnOKClick();
  EXPECT_EQ(dialog.ModalResult, kIdOk);
}

TEST_F(SelectionDialog, PackageNameIsDrawnAgainWhileTheFileExists) {
  std::array<uint8_t, 16> taken{};
  taken[0] = 0x01;
  std::array<uint8_t, 16> free{};
  free[0] = 0x02;
  // The machine hands out these GUIDs in order. With byte 0 set to 0x01, the name reads
  // {00000001-...}, so the first four bytes are shown as a little-endian number.
  app.machine.guids = {taken, free};
  app.prefix.WriteFile("temp/{00000001-0000-0000-0000-000000000000}.xxj", "");
  // The first name exists already, so a second GUID is drawn and used.
  EXPECT_EQ(NewPackageFileName(app.machine, "C:\\temp\\"),
            "C:\\temp\\{00000002-0000-0000-0000-000000000000}.xxj");
}

}  // namespace
}  // namespace xxj::testing
