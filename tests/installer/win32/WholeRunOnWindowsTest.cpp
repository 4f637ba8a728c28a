// The Windows installer as a user runs it: made by the Windows xxjpack from
// the Windows stub, run with --console --yes in the Windows the test runs
// in, importing into a 2006 installation (its databases through ODBC), a
// 2016 one (.Dek libraries) and a 2013 one (its plug-in DLL).

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "installer/win32/WindowsDemoMachine.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"
#include "testutil/InstallerBytes.h"
#include "testutil/SqliteFile.h"
#include "testutil/TempFolder.h"
#include "testutil/ToolRun.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::InstallerResult;
using testing::TempFolder;
using testing::Utf8Name;
using testing::WindowsDemoMachine;

// The material code whose prices every test in this file reads back from the libraries after a
// run.
constexpr const char* kCode = "0101001";

// The offset of the PE checksum in a Windows program's header.
size_t PeChecksumOffset(const std::string& image) {
  // PeChecksumOffset reads the PE header's offset at 0x3C, then skips the 4-byte "PE\0\0"
  // signature, the 20-byte COFF header and the 64 bytes before CheckSum in the optional header;
  // with a header at 0x80 the checksum lies at 0xD8.
  uint32_t header = 0;
  std::memcpy(&header, image.data() + 0x3C, 4);
  return header + 4 + 20 + 64;
}

// The installer must equal, byte for byte, the stub followed by both packages, their names and the
// INI text as the shared layout builds them.
TEST(WholeRunOnWindows, TheInstallerIsTheWindowsStubWithThePayloadLaidOutAsOnLinux) {
  WindowsDemoMachine demo(60);
  const std::string installer = TempFolder::ReadFile(demo.Installer());
  std::string stub = TempFolder::ReadFile(testing::ToolPath("xxjinstall"));
  // The stub's checksum becomes the whole installer's.
  const size_t checksum = PeChecksumOffset(stub);
  // The checksum must lie inside the installer before it is copied out of it.
  ASSERT_LT(checksum + 4, installer.size());
  // The installer's checksum covers the whole file, so the stub's own checksum is swapped for it
  // before the comparison.
  stub.replace(checksum, 4, installer.substr(checksum, 4));
  const std::string expected = testing::ExpectedInstallerBytes(
      stub,
      {TempFolder::ReadFile(demo.Native(demo.MonthlyPackage())),
       TempFolder::ReadFile(demo.Native(demo.SinglePricePackage()))},
      {ExtractFileName(demo.MonthlyPackage()), ExtractFileName(demo.SinglePricePackage())},
      TempFolder::ReadFile(demo.Native(demo.IniText())));
  // FirstDifference yields "none" only when the two byte strings agree.
  EXPECT_EQ(testing::FirstDifference(installer, expected), "none");
}

TEST(WholeRunOnWindows, ImportsBothPackagesIntoEveryInstallationAndLeavesNothingBehind) {
  // This run uses 600 materials rather than 60.
  WindowsDemoMachine demo(600);
  Machine& machine = demo.GetMachine();
  // The expected prices are the monthly package's two months followed by the single-price
  // package's one price, in the order DekPrices2026 and LegacyPrices2026 return them.
  const std::vector<double> expected = {
      testing::MonthlyPackagePrice(machine, demo.MonthlyPackage(), kCode, 9),
      testing::MonthlyPackagePrice(machine, demo.MonthlyPackage(), kCode, 10),
      testing::SinglePackagePrice(machine, demo.SinglePricePackage(), kCode)};
  // The bill database is kept whole so the run can be shown to leave it untouched.
  const std::string billBefore = TempFolder::ReadFile(demo.Native(demo.BillDatabase()));
  // The listing is taken before the run, as the installer's report describes the libraries it
  // found.
  const std::string listing = testing::DemoLibraryListing(machine);

  const InstallerResult run = demo.Run();
  ASSERT_EQ(run.exitCode, 0) << run.output;

  for (const std::string& library : demo.DekLibraries())
    EXPECT_EQ(testing::DekPrices2026(machine, library, kCode), expected) << library;
  EXPECT_EQ(testing::LegacyPrices2026(demo.Native(demo.LegacyDatabase()), 1), expected);
  EXPECT_EQ(TempFolder::ReadFile(demo.Native(demo.BillDatabase())), billBefore)
      << "a bill library takes no prices";
  const std::string pluginLog = TempFolder::ReadFile(demo.Native(demo.PluginLog()));
  // The plug-in's log must hold exactly two lines, counted by their LF endings.
  EXPECT_EQ(std::count(pluginLog.begin(), pluginLog.end(), '\n'), 2) << pluginLog;
  EXPECT_TRUE(Contains(pluginLog,
                       "library=C:\\Program Files (x86)\\Velmora\\Zenvo2013\\..\\深圳\\定额库\\"))
      << pluginLog;

  // The report next to the installer is both package reports in order: the monthly package first,
  // then the single-price one.
  EXPECT_EQ(TempFolder::ReadFile(demo.Installer().parent_path() / "temp.txt"),
            testing::DemoPackageReport("深圳市建设工程材料信息价 2026年9月、10月（按月）", true,
                                       listing) +
                testing::DemoPackageReport("深圳市建设工程材料信息价 2026年11月（综合价）", false,
                                           listing));
  // Everything the installer put in the TMP folder given to it is gone after the run.
  EXPECT_TRUE(fs::is_empty(demo.Tmp())) << "the temporary folder is removed";
  // Output that goes to a file is UTF-8 with lines ended by LF, as on Linux.
  EXPECT_TRUE(Contains(run.output, "【提示】有2个信息价文件已经安装!")) << run.output;
  EXPECT_TRUE(
      Contains(run.output, "2013版路径“C:\\Program Files (x86)\\Velmora\\Zenvo2013\\”下相应定额库"))
      << run.output;
  // No CR anywhere shows that no line ends with CR LF.
  EXPECT_EQ(run.output.find('\r'), std::string::npos) << run.output;
}

// On a console the text is the console's own characters, whatever its code
// page: Chinese reads as Chinese.
TEST(WholeRunOnWindows, OnAConsoleTheTextIsWrittenAsTheConsolesCharacters) {
  WindowsDemoMachine demo(60);
  TempFolder folder;
  const fs::path shown = folder.Path() / "console.txt";
  // xxjconsolereader is given the file to write what the console shows, then the program with its
  // arguments.
  const InstallerResult run = testing::RunProgram(
      testing::ToolPath("xxjconsolereader"),
      {Utf8Name(shown), Utf8Name(demo.Installer()), "--console", "--yes"}, demo.Tmp());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string console = TempFolder::ReadFile(shown);
  EXPECT_TRUE(Contains(console, "【提示】有2个信息价文件已经安装!")) << console;
  // The prompt appears with the "y" that --yes answers.
  EXPECT_TRUE(Contains(console, "开始导入？[Y/n] y")) << console;
}

TEST(WholeRunOnWindows, ALibraryThatIsNotWrittenIsNamedAndFailsTheRun) {
  WindowsDemoMachine demo(60);
  Machine& machine = demo.GetMachine();
  // A file that is not a quota library sits beside the first real library, so the installer finds
  // it with the rest.
  const fs::path broken = demo.Native(demo.DekLibraries()[0]).parent_path() / "broken.Dek";
  std::ofstream(broken, std::ios::binary) << "not a quota library";
  const double september = testing::MonthlyPackagePrice(machine, demo.MonthlyPackage(), kCode, 9);

  const InstallerResult run = demo.Run();
  // Exit code 1 marks a run that imported some libraries but not all.
  EXPECT_EQ(run.exitCode, 1) << run.output;
  for (const std::string& library : demo.DekLibraries()) {
    const std::vector<double> prices = testing::DekPrices2026(machine, library, kCode);
    // Every real library still gets the monthly price despite the broken neighbour.
    ASSERT_FALSE(prices.empty()) << library;
    EXPECT_EQ(prices[0], september) << library;
  }
  // The broken file is left byte for byte as it was.
  EXPECT_EQ(TempFolder::ReadFile(broken), "not a quota library");
  const std::string line = "   broken.Dek 未导入：无法打开：";
  EXPECT_TRUE(Contains(
      Utf8FromGbk(TempFolder::ReadFile(demo.Installer().parent_path() / "temp.txt")), line));
  EXPECT_TRUE(Contains(run.output, line)) << run.output;
}

// The identity of a file on its volume: two names of one file share it.
uint64_t FileIndexOf(const fs::path& file) {
  // Access 0 opens the file for its attributes only, and sharing everything lets it open while
  // another handle holds it.
  HANDLE handle =
      CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  // 0 stands for a file that could not be opened or queried; the tests assert a real index is not
  // 0.
  return known ? (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow : 0;
}

TEST(WholeRunOnWindows, UndoPutsBackEveryLibraryOfTheLastRunExactly) {
  WindowsDemoMachine demo(60);
  // The state is each library's bytes plus the legacy table's rows in a fixed order, so two states
  // compare equal only when nothing changed.
  const auto state = [&demo] {
    std::map<std::string, std::string> files;
    for (const std::string& library : demo.DekLibraries())
      files[library] = TempFolder::ReadFile(demo.Native(library));
    files["legacy rows"] = testing::QuerySql(demo.Native(demo.LegacyDatabase()),
                                             "SELECT * FROM TXXJ ORDER BY id, year");
    return files;
  };
  const auto before = state();
  const fs::path library = demo.Native(demo.DekLibraries()[0]);
  const uint64_t oldFile = FileIndexOf(library);
  ASSERT_NE(oldFile, 0u);

  ASSERT_EQ(demo.Run().exitCode, 0);
  ASSERT_NE(state(), before) << "the run changed the libraries";
  // The old library is kept under a second name: no copy of its bytes.
  const fs::path undoFolder = library.parent_path() / ".xxjundo";
  ASSERT_TRUE(fs::is_directory(undoFolder));
  // The first entry of the undo folder is taken as the last run's folder.
  const fs::path run = fs::directory_iterator(undoFolder)->path();
  // An equal file index shows the kept name and the old library are one file.
  EXPECT_EQ(FileIndexOf(run / (library.filename().wstring() + L".xxjold")), oldFile);

  const InstallerResult undo = demo.Run({"--console", "--undo"});
  EXPECT_EQ(undo.exitCode, 0) << undo.output;
  EXPECT_TRUE(Contains(undo.output, "已撤销")) << undo.output;
  EXPECT_EQ(state(), before);
  // The undo folder itself is removed once nothing is kept in it.
  EXPECT_FALSE(fs::exists(undoFolder)) << "nothing kept is left";
}

}  // namespace
}  // namespace xxj
