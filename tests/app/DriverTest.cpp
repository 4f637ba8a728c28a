// The import driver over stand-in routes: which installation each route is
// called for, the import settings, the report lines, the trace, the boxes
// and the package file's removal.

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/PackageImport.h"
#include "app/UFrmMain.h"
#include "app/udmDek.h"
#include "support/base/TextEncoding.h"
#include "testutil/RecordingUserInterface.h"
#include "testutil/TraceCapture.h"

namespace xxj::testing {
namespace {

// The package lies in dm.TempFolder, the same folder where WriteIni puts the INI.
const std::string kPackage = "C:\\temp\\pkg\\{A}.xxj";

class Driver : public ::testing::Test {
 protected:
  Driver() {
    dm.TempFolder = "C:\\temp\\pkg\\";
    // The header name, "SZ{2019}", and the period from 43800 to 43830 are what the settings test
    // below checks against.
    WritePackage({"SZ{2019}", "ignored", 102071, 43800, 43830});
  }

  void WritePackage(const PackageSpec& spec) {
    app.prefix.WriteFile("temp/pkg/{A}.xxj", PackageBytes(spec));
  }
  void WriteIni(const std::string& text) {
    app.prefix.WriteFile("temp/pkg/2006ExeRegPath.ini", text);
  }

  // One installation: product key (under SOFTWARE\Velmora), its CurVer
  // version and the program folder below drive C: (UTF-8, "/" separated).
  void Install(const std::string& product, const std::string& folder) {
    // The INI and the registry both accumulate, so each Install rewrites them with every
    // installation so far, in call order.
    const std::string key = "Software\\Wow6432Node\\Velmora\\" + product;
    std::string windowsFolder = "C:\\" + folder;
    // Folders are given with "/" for the prefix and converted to "\" for the registry's ExePath.
    for (char& c : windowsFolder) {
      if (c == '/') c = '\\';
    }
    registry.push_back({key, "CurVer", "1.0"});
    registry.push_back({key + "\\1.0", "ExePath", windowsFolder + "\\host.exe"});
    app.prefix.WriteFile(folder + "/host.exe", "");
    app.prefix.WriteSystemReg(registry);
    ini += "ExeRegPath" + product + "=\\SOFTWARE\\Velmora\\" + product + "\\\r\n";
    WriteIni(ini);
  }

  // The run finds the installations before its first package.
  bool Import(ReportLines* lines, LibraryOutcomes* outcomes = nullptr) {
    dm.DiscoverInstallations();
    // The bounds 1898 and 2048 lie below the package's period, so the dates stay unchanged (see
    // the first settings case).
    return driver.ImportPackage(kPackage, Gbk("深圳2019年12月"), lines, true, true, 0, 1898.0,
                                2048.0, "", outcomes);
  }

  AppPrefix app;
  // The driver gets the trace's machine, while dm gets the plain machine. The trace therefore
  // holds only the driver's own lines.
  testing::TraceCapture trace{app.machine};
  RecordingUserInterface ui;
  RecordingRoutes engines;
  TdmDek dm{app.machine};
  Tfrmmain window;
  // The driver is declared after engines, dm and window, so these are constructed before it is.
  TPackageImport driver{trace.GetMachine(), &ui, dm, engines.Routes(), window};
  std::vector<RegistryEntry> registry;
  std::string ini = "[ExeRegPath]\r\n";
  ReportLines report;
};

TEST_F(Driver, NoInstallationAddsOnlyTheNothingInstalledLine) {
  EXPECT_FALSE(Import(&report));
  EXPECT_TRUE(engines.calls.empty());
  // With nothing installed, the report gets a single line indented two spaces. No box is shown,
  // and the package is still deleted.
  EXPECT_EQ(report, ReportLines{"  " + Gbk("深圳2019年12月本机没有安装相应的定额库")});
  EXPECT_TRUE(ui.dialogs.empty());
  EXPECT_FALSE(app.machine.FileExists(kPackage));
}

TEST_F(Driver, LegacyInstallationSucceedsWhenItsEngineRunsThrough) {
  Install("ZKPM2006_SZ", "Zenvo2006");
  EXPECT_TRUE(Import(&report));
  ASSERT_EQ(engines.calls.size(), 1u);
  EXPECT_EQ(engines.calls[0].engine, "legacy");
  EXPECT_EQ(engines.calls[0].folder, "C:\\Zenvo2006\\");
  // The edition label is the last component of the installation folder.
  EXPECT_EQ(engines.calls[0].extra, "Zenvo2006");
  EXPECT_TRUE(report.empty());
  EXPECT_EQ(window.Panel1Caption(), "    " + Gbk("导入数据到2006版"));
  EXPECT_FALSE(app.machine.FileExists(kPackage));
}

TEST_F(Driver, LaterEditionsAllFailingAddBothFailureLines) {
  Install("ZKPM2016_SZ", "ZKPM2016_SZ/Bin");
  Install("ZKPM2013_SZ", "Soft/2013/Bin");
  engines.librariesResult = false;
  engines.librariesText = "";
  EXPECT_FALSE(Import(&report));
  const ReportLines expected = {
      Gbk("2016版路径“C:\\ZKPM2016_SZ\\深圳\\定额库\\”下的定额库:\r\n"),
      Gbk("2013版路径“C:\\Soft\\2013\\深圳\\定额库\\”下的定额库:\r\n"),
      Gbk("2013版价格文件{A}.xxj导入失败。"),
      "  " + Gbk("深圳2019年12月本机没有安装相应的定额库"),
  };
  // Each installation's header line is added even when its libraries fail with empty text. The
  // 2013 failure line comes next, then the closing not-installed line.
  EXPECT_EQ(report, expected);
}

TEST_F(Driver, EditionWordComesFromTheFolderAndOnlyBinIsReplaced) {
  // A path that names both 2012 and 2016 reports 2012. Only a trailing "\Bin" with that exact case
  // is replaced by the region's library folder. A path naming no year counts as 2013.
  Install("A", "V2016/ZKPM2012/Bin");  // both: 2012 first
  Install("B", "V2016/bin");           // "\bin" is not "\Bin"
  Install("C", "Velmora/Prog");        // neither: 2013
  EXPECT_TRUE(Import(&report));
  const ReportLines expected = {
      Gbk("2012版路径“C:\\V2016\\ZKPM2012\\深圳\\定额库\\”下的定额库:\r\na.Dek;"),
      Gbk("2016版路径“C:\\V2016\\bin\\”下的定额库:\r\na.Dek;"),
      Gbk("2013版路径“C:\\Velmora\\Prog\\”下的定额库:\r\na.Dek;"),
  };
  EXPECT_EQ(report, expected);
  // The panel shows the edition of the last installation processed.
  EXPECT_EQ(window.Panel1Caption(), "    " + Gbk("导入数据到2013版"));
  // Each installation: its quota libraries, then its plug-in.
  ASSERT_EQ(engines.calls.size(), 6u);
  EXPECT_EQ(engines.calls[0].engine, "libraries");
  // The route receives the unnormalised "Bin\..\" form, while the report shows the path with "Bin"
  // replaced.
  EXPECT_EQ(engines.calls[0].folder, Gbk("C:\\V2016\\ZKPM2012\\Bin\\..\\深圳\\定额库\\"));
  EXPECT_EQ(engines.calls[0].extra, "") << "the output text is cleared before the call";
  EXPECT_EQ(engines.calls[1].engine, "plugin");
  EXPECT_EQ(engines.calls[1].extra, "C:\\V2016\\ZKPM2012\\Bin\\");
}

TEST_F(Driver, NewPriceFormatSkipsTheLibrariesAndUsesThePlugin) {
  Install("ZKPM2016_SZ", "ZKPM2016_SZ/Bin");
  // A host INI with UseNewVerXXJ set to 1 sends this installation straight to the plug-in route.
  app.prefix.WriteFile("ZKPM2016_SZ/Bin/velmora.ini", "[AppConfig]\r\nUseNewVerXXJ = 1\r\n");
  engines.pluginResult = PluginResult::End::Imported;
  EXPECT_TRUE(Import(&report));
  ASSERT_EQ(engines.calls.size(), 1u);
  EXPECT_EQ(engines.calls[0].engine, "plugin");
  EXPECT_EQ(report, ReportLines{Gbk("2016版路径“C:\\ZKPM2016_SZ\\深圳\\定额库\\”下相应定额库")});
}

TEST(UsesNewPriceFormat, OnlyTheValueOneCounts) {
  AppPrefix app;
  // Section and key match in any case, and spaces around the value are trimmed. Only the exact
  // value 1 counts, and a missing file counts as false.
  const std::pair<std::string, bool> cases[] = {
      {"[AppConfig]\nUseNewVerXXJ=1\n", true},  {"[appconfig]\nusenewverxxj = 1 \n", true},
      {"[AppConfig]\nUseNewVerXXJ=0\n", false}, {"[AppConfig]\nUseNewVerXXJ=2\n", false},
      {"[AppConfig]\nUseNewVerXXJ=\n", false},  {"[Other]\nUseNewVerXXJ=1\n", false},
  };
  for (const auto& [text, expected] : cases) {
    app.prefix.WriteFile("host/velmora.ini", text);
    EXPECT_EQ(UsesNewPriceFormat(app.machine, "C:\\host\\"), expected) << text;
  }
  EXPECT_FALSE(UsesNewPriceFormat(app.machine, "C:\\nowhere\\"));
}

TEST_F(Driver, AnInstallationThatFailsIsTracedAndTheOthersGoOn) {
  Install("ZKPM2006_SZ", "Old1");
  Install("ZKPM2006_SZ2", "Old2");
  Install("ZKPM2016_SZ", "New2016/Bin");
  engines.failingFolders = {"C:\\Old1\\", "C:\\New2016\\Bin\\"};
  engines.legacyResult = true;
  // Old1 and the 2016 folder throw, yet Old2 is still called and its success makes the run true.
  EXPECT_TRUE(Import(&report));
  const std::vector<std::string> expected = {
      Gbk("06版路径"),          Gbk("取得06版安装路径"),
      Gbk("06版安装目录个数2"), "C:\\Old1\\\r\nC:\\Old2\\\r\n",
      Gbk("产品数量2"),         Gbk("导入SZ异常：engine failed in C:\\Old1\\"),
      Gbk("06版结束"),          Gbk("12版/13版安装目录个数：1"),
      "C:\\New2016\\Bin\\\r\n", Gbk("导入SZ异常：engine failed in C:\\New2016\\Bin\\"),
      Gbk("2016版结束"),
  };
  // Per edition group, the trace holds the folder count and list, one exception line per failure,
  // and an end marker.
  EXPECT_EQ(trace.Lines(), expected);
  ASSERT_EQ(engines.calls.size(), 3u);
  EXPECT_EQ(engines.calls[1].folder, "C:\\Old2\\");
  // Each failed installation is named with the error; the 2006 success counts.
  const ReportLines lines = {
      "   C:\\Old1\\" + Gbk(" 未导入：导入出错：engine failed in C:\\Old1\\"),
      Gbk("   C:\\New2016\\Bin\\..\\深圳\\定额库\\ 未导入：导入出错：") +
          "engine failed in C:\\New2016\\Bin\\",
  };
  EXPECT_EQ(report, lines);
}

// What a route could not write is named in the report after its
// installation's line, and counted; a plug-in route that is not used counts
// for nothing.
TEST_F(Driver, EveryLibraryNotWrittenIsNamedAfterItsInstallation) {
  Install("ZKPM2016_SZ", "ZKPM2016_SZ/Bin");
  Install("ZKPM2013_SZ", "Soft/2013/Bin");
  app.prefix.WriteFile("Soft/2013/Bin/velmora.ini", "[AppConfig]\r\nUseNewVerXXJ = 1\r\n");
  engines.librariesOutcomes = {
      NotWritten("C:\\x\\b.Dek", "read-only-or-held", Gbk("只读或被占用，无法保存"))};
  engines.pluginResult = PluginResult::End::NotImported;
  LibraryOutcomes outcomes;
  // The first installation adds one libraries outcome and one plug-in refusal. The new-format
  // installation skips its libraries and adds only a refusal. That gives three outcomes.
  EXPECT_TRUE(Import(&report, &outcomes));
  const ReportLines expected = {
      Gbk("2016版路径“C:\\ZKPM2016_SZ\\深圳\\定额库\\”下的定额库:\r\na.Dek;"),
      Gbk("   b.Dek 未导入：只读或被占用，无法保存"),
      Gbk("   C:\\ZKPM2016_SZ\\Bin\\..\\深圳\\定额库\\ 未导入：refused"),
      Gbk("2013版路径“C:\\Soft\\2013\\深圳\\定额库\\”下相应定额库"),
      Gbk("   C:\\Soft\\2013\\Bin\\..\\深圳\\定额库\\ 未导入：refused"),
  };
  EXPECT_EQ(report, expected);
  EXPECT_EQ(outcomes.size(), 3u);

  // Nothing but an unused plug-in route: the package went nowhere.
  WritePackage({"SZ", "r", 102013, 43800, 43800});
  report.clear();
  engines.librariesResult = false;
  engines.librariesOutcomes.clear();
  engines.pluginResult = PluginResult::End::NotConfigured;
  // With failing libraries and a plug-in that is not configured, no route imported anything, so
  // the run is false.
  EXPECT_FALSE(Import(&report));
}

TEST_F(Driver, ImportSettingsComeFromTheHeaderTheArgumentsAndTheBounds) {
  struct Case {
    double lower, upper, start, end;
  };
  // In each case, lower and upper are the run's bounds and start and end are the expected dates.
  // For example, 43810 and 43820 both lie inside 43800 to 43830 and replace both dates.
  const Case cases[] = {
      {1898.0, 2048.0, 43800, 43830},  // the run's bounds change nothing
      {43810, 43820, 43810, 43820},    // both inside the period
      {43790, 43850, 43800, 43830},    // both outside
      {43810, 43810, 43810, 43830},    // upper at the start: unchanged
      {43700, 43799, 43800, 43830},    // upper before the start: unchanged
  };
  for (const Case& c : cases) {
    // The package is rewritten on every pass because each import deletes it.
    WritePackage({"SZ{2019}", "r", 102071, 43800, 43830});
    TImportSettings seen;
    engines.onLegacy = [&](const TImportSettings& settings) { seen = settings; };
    // Passing a legacy folder skips discovery. WritePrices and SupplementMode 3 come straight from
    // the arguments.
    EXPECT_TRUE(driver.ImportPackage(kPackage, "r", &report, false, true, 3, c.lower, c.upper,
                                     "C:\\legacy\\"));
    EXPECT_EQ(seen.StartDate, c.start) << c.lower << " " << c.upper;
    EXPECT_EQ(seen.EndDate, c.end) << c.lower << " " << c.upper;
    // The braced part of the header name is dropped from the package name.
    EXPECT_EQ(seen.PackageName, "SZ");
    EXPECT_EQ(seen.PackageLibraryId, 1020701);
    EXPECT_FALSE(seen.WritePrices);
    EXPECT_TRUE(seen.WithDescriptions);
    EXPECT_EQ(seen.SupplementMode, 3);
  }
  // A named legacy folder: no discovery, no edition label.
  ASSERT_FALSE(engines.calls.empty());
  EXPECT_EQ(engines.calls[0].folder, "C:\\legacy\\");
  EXPECT_EQ(engines.calls[0].extra, "");
}

TEST_F(Driver, WithoutACallersReportTheOutcomeIsShownInABox) {
  Install("ZKPM2016_SZ", "ZKPM2016_SZ/Bin");
  // A null report makes the driver show a box; each report line is wrapped in CRs after the
  // success text.
  EXPECT_TRUE(Import(nullptr));
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].caption, Gbk("安装完成"));
  EXPECT_EQ(ui.dialogs[0].text, Gbk("本机安装的相应定额库导入信息成功！\r") +
                                    Gbk("2016版路径“C:\\ZKPM2016_SZ\\深圳\\定额库\\”下的定额库:") +
                                    "\r\na.Dek;\r");

  WritePackage({"SZ", "r", 102013, 43800, 43800});
  engines.librariesResult = false;
  EXPECT_FALSE(Import(nullptr));
  ASSERT_EQ(ui.dialogs.size(), 2u);
  // The second run fails, so its box carries the termination text instead.
  EXPECT_EQ(ui.dialogs[1].text, Gbk("本机没有安装相应的定额库，导入终止！"));
}

TEST_F(Driver, MissingPackageDoesNothing) {
  // The package is deleted before the installation is set up, so the run makes no calls and adds
  // no report or box.
  app.machine.DeleteFile(kPackage);
  Install("ZKPM2016_SZ", "ZKPM2016_SZ/Bin");
  EXPECT_FALSE(Import(&report));
  EXPECT_TRUE(engines.calls.empty());
  EXPECT_TRUE(report.empty());
  EXPECT_TRUE(ui.dialogs.empty());
}

TEST_F(Driver, PackageThatDoesNotOpenIsShownAndDeleted) {
  Install("ZKPM2016_SZ", "ZKPM2016_SZ/Bin");
  PackageSpec other{"SZ", "r"};
  std::string bytes = PackageBytes(other);
  bytes[2] = 0x59;  // kind 601: not an information-price package
  app.prefix.WriteFile("temp/pkg/{A}.xxj", bytes);
  EXPECT_FALSE(Import(&report));
  EXPECT_TRUE(engines.calls.empty());
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].caption, Gbk("提示"));
  EXPECT_EQ(ui.dialogs[0].icon, DialogIcon::Information);
  EXPECT_EQ(ui.dialogs[0].text, Gbk("导入信息价失败：文件:\"") + kPackage + Gbk("\"格式无效！"));
  EXPECT_TRUE(report.empty());
  // A package that fails to open is deleted too, after the box.
  EXPECT_FALSE(app.machine.FileExists(kPackage));
}

TEST(JoinReport, CarriageReturnBeforeAndAfterEveryLine) {
  EXPECT_EQ(JoinReport(nullptr), "");
  const ReportLines none;
  EXPECT_EQ(JoinReport(&none), "");
  const ReportLines lines = {"a", "b\r\nc"};
  // Each line is preceded by a CR, and one CR closes the text. A CRLF inside a line is kept, and a
  // null or empty list gives "".
  EXPECT_EQ(JoinReport(&lines), "\ra\rb\r\nc\r");
}

}  // namespace
}  // namespace xxj::testing
