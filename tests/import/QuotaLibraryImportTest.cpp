#include "import/QuotaLibraryImport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>

#include "filedb/VelDatabase.h"
#include "import/ImportTestSupport.h"
#include "package/LoadedPackage.h"
#include "platform/Machine.h"
#include "quota/BaseDekPrj.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"
#include "testutil/BudgetedFile.h"
#include "testutil/ChildProcess.h"
#include "testutil/RecordingUserInterface.h"
#include "testutil/TestPrefix.h"
#include "testutil/ToolRun.h"
#include "testutil/TraceCapture.h"

namespace xxj {
namespace {

using testing::kMonthlyHeader;
using testing::LibrarySpec;
using testing::MaterialEntry;
using testing::MonthlyRow;
using testing::MonthStart;
using testing::PackageSpec;
using testing::Prices;
using testing::ReadPrices;
using testing::WriteLibrary;
using testing::WritePackage;

const std::string kFolder = "C:\\Zenvo\\..\\深圳\\定额库\\";
const std::string kPackage = "C:\\xxjInstal\\prices.xxj";

Prices Row(int id, int year, std::map<int, double> months) {
  Prices p;
  p.id = id;
  p.year = year;
  double sum = 0;
  for (const auto& [m, v] : months) {
    p.months[m - 1] = v;
    sum += v;
  }
  p.yavg = sum / 12;
  return p;
}

class QuotaLibraryImport : public ::testing::Test {
 protected:
  QuotaLibraryImport() {
    trace.GetMachine().ForceDirectories(Gbk("C:\\深圳\\定额库\\"));
    trace.GetMachine().ForceDirectories("C:\\xxjInstal\\");
  }
  std::string Library(const std::string& name) { return Gbk(kFolder) + name; }
  std::string Bytes(const std::string& path) {
    return testing::TempFolder::ReadFile(testing::Utf8Path(trace.GetMachine().ToUnixPath(path)));
  }
  bool Import(const std::string& path = kPackage) { return ImportThrough(ui, path); }
  bool ImportThrough(UserInterface& front, const std::string& path = kPackage) {
    TLoadedPackage package(trace.GetMachine(), path);
    return ImportIntoQuotaLibraries(trace.GetMachine(), &front, package, Gbk(kFolder), report,
                                    outcomes);
  }

  testing::TestPrefix prefix;
  testing::TraceCapture trace{prefix.GetMachine()};
  testing::RecordingUserInterface ui;
  std::string report;
  LibraryOutcomes outcomes;
};

// The monthly rules of one package over February to December 2019.
TEST_F(QuotaLibraryImport, MergesMonthPricesByTheRulesOfThePeriod) {
  LibrarySpec lib;
  lib.items = {{1, "A01"}, {2, "B02"}, {3, "C03"}, {4, "D04"}, {5, "E05"}};
  lib.prices = {Row(1, 2019, {{1, 12}, {3, 5}, {12, 7}}),        // existing row of A01
                Row(3, 2019, {{6, 4}}), Row(4, 2019, {{1, 1}}),  // two rows for one (ID, YEAR)
                Row(4, 2019, {{1, 1}}), Row(5, 2018, {{4, 3}})};
  WriteLibrary(trace.GetMachine(), Library("a.Dek"), lib);
  PackageSpec pkg;
  pkg.start = MonthStart(2019, 2);
  pkg.end = MonthStart(2019, 12);
  pkg.entries = {
      {"TGLJZM", MaterialEntry(lib.items)},
      {"TXXJ", std::string(kMonthlyHeader) + MonthlyRow(2019, "A01", 7, {{2, 10}, {3, 0}}) +
                   MonthlyRow(2019, "B02", 8, {{2, 10}, {3, 0}}) +   // no 2019 row yet
                   MonthlyRow(2018, "C03", 1, {{2, 99}, {6, 99}}) +  // 2018 leaves 2019 alone
                   MonthlyRow(2019, "c03", 2, {{6, 50}}) +           // case differs: no match
                   MonthlyRow(2019, "Z99", 3, {{6, 50}}) +           // unknown code
                   MonthlyRow(2019, "E05", 9, {{4, 8}, {5, -1}}) +
                   MonthlyRow(2019, "E05", 5, {{4, 6}, {5, 9}}) +  // earlier in (YEAR, ID)
                   MonthlyRow(2019, "A01", 1, {{1, 77}})}};        // January is outside
  WritePackage(trace.GetMachine(), kPackage, pkg);

  EXPECT_TRUE(Import());
  EXPECT_EQ(report, "a.Dek;");
  const std::vector<Prices> expected = {Row(1, 2019, {{1, 12}, {2, 10}, {3, 5}, {12, 7}}),
                                        Row(2, 2019, {{2, 10}}),
                                        Row(3, 2019, {{6, 4}}),
                                        Row(4, 2019, {{1, 1}}),
                                        Row(5, 2018, {{4, 3}}),
                                        Row(5, 2019, {{4, 8}, {5, 9}})};
  EXPECT_EQ(ReadPrices(trace.GetMachine(), Library("a.Dek")), expected);
  EXPECT_DOUBLE_EQ(expected[0].yavg, 34.0 / 12);
  EXPECT_DOUBLE_EQ(expected[1].yavg, 10.0 / 12);

  const std::vector<std::string> lines = trace.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), Library("a.Dek")), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), Gbk("从2019年2月到2019年12月")), lines.end());
  std::vector<std::string> texts;
  for (const auto& p : ui.progress)
    if (texts.empty() || texts.back() != p.text) texts.push_back(p.text);
  const std::vector<std::string> phases = {Gbk("正在打开定额库|a.Dek"), Gbk("生成信息价，请稍候"),
                                           Gbk("正在从文件导入数据，请稍候...."), Gbk("请稍候"),
                                           Gbk("正在保存，请稍候")};
  EXPECT_EQ(texts, phases);
}

// One price per row (XXDJ, no year) over November 2018 to March 2019.
TEST_F(QuotaLibraryImport, OnePricePackageFillsEveryMonthOfThePeriod) {
  LibrarySpec lib;
  lib.items = {{1, "A01"}, {2, "B02"}};
  lib.prices = {Row(1, 2018, {{1, 3}, {11, 4}}), Row(2, 2019, {{6, 6}})};
  WriteLibrary(trace.GetMachine(), Library("a.Dek"), lib);
  PackageSpec pkg;
  pkg.start = MonthStart(2018, 11);
  pkg.end = MonthStart(2019, 3);
  pkg.entries = {{"TGLJZM", MaterialEntry(lib.items)},
                 {"TXXJ",
                  "GLJBH:text(50),GLJMC:text(250),GLLX:int,GG:text(255),DW:text(50),DEDJ:cur,"
                  "XXDJ:dbl\nA01,a,2,,t,1,20.5\nB02,b,2,,t,1,30\n"}};
  WritePackage(trace.GetMachine(), kPackage, pkg);

  EXPECT_TRUE(Import());
  const std::vector<Prices> expected = {Row(1, 2018, {{1, 3}, {11, 20.5}, {12, 20.5}}),
                                        Row(1, 2019, {{1, 20.5}, {2, 20.5}, {3, 20.5}}),
                                        Row(2, 2018, {{11, 30}, {12, 30}}),
                                        Row(2, 2019, {{1, 30}, {2, 30}, {3, 30}, {6, 6}})};
  EXPECT_EQ(ReadPrices(trace.GetMachine(), Library("a.Dek")), expected);

  const testing::ToolResult shown = testing::RunTool(
      "dektool", {"prices", trace.GetMachine().ToUnixPath(Library("a.Dek")), "A01"});
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  const std::string zero = std::string(9, ' ') + "0";
  std::string year2018 = "  2018          3";
  for (int m = 2; m <= 10; ++m) year2018 += " " + zero;
  // The yearly averages (3.66666666666667, 5.125) are shown to the cent.
  year2018 += "       20.5       20.5       3.67\n";
  std::string year2019 = "  2019       20.5       20.5       20.5";
  for (int m = 4; m <= 12; ++m) year2019 += " " + zero;
  year2019 += "       5.13\n";
  EXPECT_NE(shown.output.find(year2018 + year2019), std::string::npos) << shown.output;
}

// Monthly prices over November 2018 to February 2019: each year's row takes
// that year's months of the period, and the years a material has no row for
// yet are added.
TEST_F(QuotaLibraryImport, MonthlyPricesOverTwoYearsAddTheMissingYearRows) {
  LibrarySpec lib;
  lib.items = {{1, "A01"}, {2, "B02"}};
  lib.prices = {Row(1, 2018, {{1, 3}, {11, 4}})};
  WriteLibrary(trace.GetMachine(), Library("a.Dek"), lib);
  PackageSpec pkg;
  pkg.start = MonthStart(2018, 11);
  pkg.end = MonthStart(2019, 2);
  pkg.entries = {
      {"TGLJZM", MaterialEntry(lib.items)},
      {"TXXJ", std::string(kMonthlyHeader) +
                   MonthlyRow(2018, "A01", 1, {{10, 99}, {11, 5}, {12, 6}}) +  // October is outside
                   MonthlyRow(2019, "A01", 2, {{1, 7}, {2, 8}, {3, 99}}) +     // March is outside
                   MonthlyRow(2018, "B02", 3, {{12, 9}}) + MonthlyRow(2019, "B02", 4, {{2, 10}})}};
  WritePackage(trace.GetMachine(), kPackage, pkg);

  EXPECT_TRUE(Import());
  const std::vector<Prices> expected = {Row(1, 2018, {{1, 3}, {11, 5}, {12, 6}}),
                                        Row(1, 2019, {{1, 7}, {2, 8}}), Row(2, 2018, {{12, 9}}),
                                        Row(2, 2019, {{2, 10}})};
  EXPECT_EQ(ReadPrices(trace.GetMachine(), Library("a.Dek")), expected);
}

// A library is reported by its whole file name, split at whole GBK
// characters: the second byte of "乗" is the byte of "\\".
TEST_F(QuotaLibraryImport, ReportsALibraryWhoseNameHoldsABackslashTrailByte) {
  LibrarySpec lib;
  lib.items = {{1, "A01"}};
  WriteLibrary(trace.GetMachine(), Library(Gbk("乗.Dek")), lib);
  PackageSpec pkg;
  pkg.start = MonthStart(2019, 2);
  pkg.end = MonthStart(2019, 2);
  pkg.entries = {{"TGLJZM", MaterialEntry(lib.items)},
                 {"TXXJ", std::string(kMonthlyHeader) + MonthlyRow(2019, "A01", 1, {{2, 10}})}};
  WritePackage(trace.GetMachine(), kPackage, pkg);

  EXPECT_TRUE(Import());
  EXPECT_EQ(report, Gbk("乗.Dek;"));
}

// Libraries that cannot take the prices are skipped and left byte for byte
// as they were; the others are imported and reported.
TEST_F(QuotaLibraryImport, SkipsLibrariesThatCannotTakeThePrices) {
  LibrarySpec lib;
  lib.items = {{1, "A01"}};
  WriteLibrary(trace.GetMachine(), Library("good.Dek"), lib);
  LibrarySpec noRegions = lib;
  noRegions.regions.clear();
  WriteLibrary(trace.GetMachine(), Library("noregion.Dek"), noRegions);
  WriteLibrary(trace.GetMachine(), Library("readonly.Dek"), lib);
  std::filesystem::permissions(
      testing::Utf8Path(trace.GetMachine().ToUnixPath(Library("readonly.Dek"))),
      std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  WriteLibrary(trace.GetMachine(), Library("held.Dek"), lib);
  WriteLibrary(trace.GetMachine(), Library("inuse.Dek"), lib);
  prefix.WriteFile(Utf8FromGbk(Gbk("深圳/定额库/broken.Dek")), "not a library");
  PackageSpec pkg;
  pkg.start = pkg.end = MonthStart(2019, 5);
  pkg.entries = {{"TGLJZM", MaterialEntry(lib.items)},
                 {"TXXJ", std::string(kMonthlyHeader) + MonthlyRow(2019, "A01", 1, {{5, 4}})}};
  WritePackage(trace.GetMachine(), kPackage, pkg);
  const std::vector<std::string> untouched = {"noregion.Dek", "readonly.Dek", "broken.Dek",
                                              "held.Dek", "inuse.Dek"};
  std::vector<std::string> before;
  for (const auto& name : untouched) before.push_back(Bytes(Library(name)));
  // Another program has this one open and shares it with nobody.
  auto held = trace.GetMachine().OpenFile(Library("held.Dek"), FileAccess::ReadWrite, kShareNone,
                                          FileDisposition::OpenExisting);
  ASSERT_NE(held, nullptr);
  // Another process reads this one (as the host application does a library
  // it shows): it opens, but its save must not replace the file underneath.
  const testing::HoldingChild reader(trace.GetMachine().ToUnixPath(Library("inuse.Dek")).c_str());

  EXPECT_TRUE(Import());
  held.reset();  // Windows lets nobody read what is shared with nobody
  EXPECT_EQ(report, "good.Dek;");
  EXPECT_EQ(ReadPrices(trace.GetMachine(), Library("good.Dek")),
            std::vector<Prices>{Row(1, 2019, {{5, 4}})});
  for (size_t i = 0; i < untouched.size(); ++i)
    EXPECT_EQ(Bytes(Library(untouched[i])), before[i]) << untouched[i];
  bool traced = false;
  for (const std::string& line : trace.Lines())
    traced = traced || line.find(Library("noregion.Dek")) == 0;
  EXPECT_TRUE(traced) << "the skipped library is named in the trace";

  // Every library is accounted for, the skipped ones with their reason.
  std::map<std::string, LibraryOutcome> byName;
  for (const LibraryOutcome& outcome : outcomes) byName[outcome.library] = outcome;
  ASSERT_EQ(byName.size(), 6u);
  EXPECT_EQ(byName[Library("good.Dek")].result, LibraryOutcome::Result::Written);
  for (const auto& name : untouched) {
    EXPECT_EQ(byName[Library(name)].result, LibraryOutcome::Result::NotWritten) << name;
    EXPECT_FALSE(byName[Library(name)].reason.empty()) << name;
  }
  EXPECT_EQ(byName[Library("readonly.Dek")].reason, Gbk("只读或被占用，无法保存"));
  EXPECT_EQ(byName[Library("broken.Dek")].reason.rfind(Gbk("无法打开："), 0), 0u);
  EXPECT_EQ(byName[Library("noregion.Dek")].reason.rfind(Gbk("导入出错："), 0), 0u);
}

// Packages that are not information-price packages of a readable kind:
// nothing of any library changes.
TEST_F(QuotaLibraryImport, RefusesPackagesItCannotRead) {
  LibrarySpec lib;
  lib.items = {{1, "A01"}};
  WriteLibrary(trace.GetMachine(), Library("a.Dek"), lib);
  const std::string before = Bytes(Library("a.Dek"));
  const std::string prices = std::string(kMonthlyHeader) + MonthlyRow(2019, "A01", 1, {{5, 4}});
  const std::string notAPackage = Gbk("所选择的文件不是信息价文件.");

  struct Case {
    const char* what;
    uint16_t version;
    bool withMaterials;
    bool raises;    // the package check refuses it before any library
    bool errorBox;  // the library step shows the not-a-package box
  } cases[] = {
      {"version 1797", 1797, true, true, false},
      {"version 2000", 2000, true, false, true},
      {"no TGLJZM entry", 2304, false, false, true},
      {"version 1799", 1799, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackageSpec pkg;
    pkg.start = pkg.end = MonthStart(2019, 5);
    pkg.version = c.version;
    if (c.withMaterials) pkg.entries.push_back({"TGLJZM", MaterialEntry(lib.items)});
    pkg.entries.push_back({"TXXJ", prices});
    WritePackage(trace.GetMachine(), kPackage, pkg);
    ui.dialogs.clear();
    report.clear();
    outcomes.clear();
    if (c.raises) {
      EXPECT_THROW(Import(), EFOpenError);
    } else {
      EXPECT_EQ(Import(), !c.errorBox);
    }
    ASSERT_EQ(ui.dialogs.size(), c.errorBox ? 1u : 0u);
    if (c.errorBox) {
      EXPECT_EQ(ui.dialogs[0].text, notAPackage);
      EXPECT_EQ(ui.dialogs[0].caption, Gbk("错误"));
      EXPECT_EQ(Bytes(Library("a.Dek")), before);
      EXPECT_EQ(report, "");
      ASSERT_EQ(outcomes.size(), 1u);
      EXPECT_EQ(outcomes[0].result, LibraryOutcome::Result::NotWritten);
      EXPECT_EQ(outcomes[0].reason.rfind(Gbk("信息价文件不能导入定额库："), 0), 0u);
    }
  }

  // Not a package at all, and a missing one.
  prefix.WriteFile("xxjInstal/junk.xxj", std::string(600, 'x'));
  EXPECT_THROW(Import("C:\\xxjInstal\\junk.xxj"), EFOpenError);
  EXPECT_THROW(Import("C:\\xxjInstal\\none.xxj"), EFOpenError);
}

TEST_F(QuotaLibraryImport, DamagedEntryLeavesTheLibraryAndNamesThePackage) {
  LibrarySpec lib;
  lib.items = {{1, "A01"}};
  lib.prices = {Row(1, 2019, {{1, 1}})};
  WriteLibrary(trace.GetMachine(), Library("a.Dek"), lib);
  WriteLibrary(trace.GetMachine(), Library("b.Dek"), lib);
  PackageSpec pkg;
  pkg.start = pkg.end = MonthStart(2019, 5);
  pkg.entries = {{"TGLJZM", MaterialEntry(lib.items)},
                 {"TXXJ", std::string(kMonthlyHeader) + MonthlyRow(2019, "A01", 1, {{5, 4}})}};
  WritePackage(trace.GetMachine(), kPackage, pkg);
  // Spoil the deflate stream of the last entry.
  std::string bytes = Bytes(kPackage);
  for (size_t i = bytes.size() - 20; i < bytes.size() - 4; ++i) bytes[i] = '\x55';
  prefix.WriteFile("xxjInstal/prices.xxj", bytes);
  const std::string before = Bytes(Library("a.Dek"));

  EXPECT_FALSE(Import());
  EXPECT_EQ(report, "");
  EXPECT_EQ(Bytes(Library("a.Dek")), before);
  EXPECT_EQ(Bytes(Library("b.Dek")), before);
  int named = 0;
  for (const std::string& line : trace.Lines())
    if (line.find(kPackage) != std::string::npos && line.find("txxj") != std::string::npos) ++named;
  EXPECT_EQ(named, 2) << "each skipped library traces the damaged package entry";
}

// A package in the file-database form: its period reads, its entries do not,
// so every library is skipped unchanged.
TEST_F(QuotaLibraryImport, FileDatabasePackagesChangeNoLibrary) {
  LibrarySpec lib;
  lib.items = {{1, "A01"}};
  WriteLibrary(trace.GetMachine(), Library("a.Dek"), lib);
  const std::string before = Bytes(Library("a.Dek"));
  struct Case {
    const char* period;
    const char* ident;
    bool errorBox;
  } cases[] = {
      {"43586,43586", "102013", false}, {"", "102013", true}, {"43586;43586", "102013", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    const std::string path = "C:\\xxjInstal\\prices.nxxj";
    trace.GetMachine().DeleteFile(path);
    {
      TFileDB db(trace.GetMachine(), path);
      db.SetIdent(c.ident);
      db.SetPeriodText(c.period);
    }
    ui.dialogs.clear();
    EXPECT_FALSE(Import(path));
    EXPECT_EQ(ui.dialogs.size(), c.errorBox ? 1u : 0u);
    EXPECT_EQ(Bytes(Library("a.Dek")), before);
  }
  const std::string bad = "C:\\xxjInstal\\bad.exxj";
  {
    TFileDB db(trace.GetMachine(), bad);
    db.SetIdent("not a number");
  }
  EXPECT_THROW(Import(bad), Exception);
  EXPECT_EQ(report, "");
}

// A progress window that fails while prices are being merged.
class FailingWindow : public testing::RecordingUserInterface {
 public:
  void HandleImportProgress(uint32_t wParam, const char* text) override {
    RecordingUserInterface::HandleImportProgress(wParam, text);
    if (text == Gbk("正在从文件导入数据，请稍候....") && ++merges == 2)
      throw Exception("window gone");
  }
  int merges = 0;
};

// An error in the middle of the merge: a notice, and the library is saved
// with the prices merged before it, new rows included.
TEST_F(QuotaLibraryImport, ErrorWhileMergingKeepsWhatWasMerged) {
  FailingWindow window;
  LibrarySpec lib;
  std::string prices = kMonthlyHeader;
  for (int i = 1; i <= 15; ++i) {
    lib.items.push_back({i, "C" + std::to_string(100 + i)});
    prices += MonthlyRow(2019, "C" + std::to_string(100 + i), i, {{5, 1.5 * i}});
  }
  WriteLibrary(trace.GetMachine(), Library("a.Dek"), lib);
  PackageSpec pkg;
  pkg.start = pkg.end = MonthStart(2019, 5);
  pkg.entries = {{"TGLJZM", MaterialEntry(lib.items)}, {"TXXJ", prices}};
  WritePackage(trace.GetMachine(), kPackage, pkg);

  EXPECT_TRUE(ImportThrough(window));
  EXPECT_EQ(report, "a.Dek;");
  ASSERT_EQ(window.dialogs.size(), 1u);
  EXPECT_EQ(window.dialogs[0].text, Gbk("导入信息价失败"));
  EXPECT_EQ(window.dialogs[0].caption, Gbk("提示"));
  std::vector<Prices> expected;
  for (int i = 1; i <= 10; ++i) expected.push_back(Row(i, 2019, {{5, 1.5 * i}}));
  EXPECT_EQ(ReadPrices(trace.GetMachine(), Library("a.Dek")), expected);
}

// A window that, while one library is being saved, has another program write
// that library first.
class OtherWriterWindow : public testing::RecordingUserInterface {
 public:
  OtherWriterWindow(std::string library, std::function<void()> write)
      : library_(std::move(library)), write_(std::move(write)) {}
  void HandleImportProgress(uint32_t wParam, const char* text) override {
    RecordingUserInterface::HandleImportProgress(wParam, text);
    const std::string shown = text;
    if (shown.starts_with(Gbk("正在打开定额库|"))) saving_ = shown.ends_with(library_);
    if (saving_ && shown == Gbk("正在保存，请稍候")) write_();
  }

 private:
  std::string library_;
  std::function<void()> write_;
  bool saving_ = false;
};

// Each library ends as written, unchanged or not written, told as it is: one
// that holds none of the package's materials is not rewritten, and one that
// another program wrote while the run worked on it keeps their bytes and says
// so in its reason.
TEST_F(QuotaLibraryImport, EveryLibraryIsToldAsWrittenUnchangedOrNotWritten) {
  LibrarySpec lib;
  lib.items = {{1, "A01"}};
  WriteLibrary(trace.GetMachine(), Library("good.Dek"), lib);
  WriteLibrary(trace.GetMachine(), Library("changed.Dek"), lib);
  LibrarySpec other;
  other.items = {{1, "Z99"}};
  other.prices = {Row(1, 2019, {{5, 9}})};
  WriteLibrary(trace.GetMachine(), Library("other.Dek"), other);
  const std::string otherBefore = Bytes(Library("other.Dek"));
  PackageSpec pkg;
  pkg.start = pkg.end = MonthStart(2019, 5);
  pkg.entries = {{"TGLJZM", MaterialEntry(lib.items)},
                 {"TXXJ", std::string(kMonthlyHeader) + MonthlyRow(2019, "A01", 1, {{5, 4}})}};
  WritePackage(trace.GetMachine(), kPackage, pkg);
  std::string otherBytes;
  OtherWriterWindow window("changed.Dek", [&] {
    WriteLibrary(prefix.GetMachine(), Library("changed.Dek"), other);
    otherBytes = Bytes(Library("changed.Dek"));
  });

  EXPECT_TRUE(ImportThrough(window));
  EXPECT_EQ(report, "good.Dek;");
  EXPECT_EQ(Bytes(Library("other.Dek")), otherBefore);
  EXPECT_EQ(Bytes(Library("changed.Dek")), otherBytes);
  std::map<std::string, LibraryOutcome> byName;
  for (const LibraryOutcome& outcome : outcomes) byName[outcome.library] = outcome;
  ASSERT_EQ(byName.size(), 3u);
  EXPECT_EQ(byName[Library("good.Dek")].result, LibraryOutcome::Result::Written);
  EXPECT_EQ(byName[Library("other.Dek")].result, LibraryOutcome::Result::Unchanged);
  EXPECT_EQ(byName[Library("changed.Dek")].result, LibraryOutcome::Result::NotWritten);
  EXPECT_EQ(byName[Library("changed.Dek")].reason,
            Gbk("打开后已被其他程序修改，为免覆盖其修改，没有保存，请稍后重新导入"));
}

// A volume that has no room left for libraries whose name says so.
class TightDisk : public MachineWrapper {
 public:
  using MachineWrapper::MachineWrapper;
  int64_t FreeDiskSpace(const std::string& path) override {
    return path.find("full") != std::string::npos ? 4096 : MachineWrapper::FreeDiskSpace(path);
  }
};

// Counts the libraries a save was about to replace.
class CountingKeeper : public LibraryReplaceHook {
 public:
  void BeforeReplace(const std::string& library, const std::string&) override {
    replaced.push_back(library);
  }
  std::vector<std::string> replaced;
};

// Flips one byte of a library at offset from the start of table's blob;
// a negative offset counts from the blob's end.
void FlipInTable(Machine& machine, const std::string& library, const std::string& table,
                 int64_t offset) {
  int64_t at = 0;
  {
    TFileDB db(machine, library);
    const int index = db.IndexOfTable(table);
    ASSERT_GE(index, 0) << table;
    at = db.TableOffset(index) + (offset >= 0 ? offset : db.TableSize(index) + offset);
  }
  auto file = machine.OpenFile(library, FileAccess::ReadWrite, kShareNone,
                               FileDisposition::OpenExisting);
  ASSERT_NE(file, nullptr);
  uint8_t byte = 0;
  file->Seek(at, SeekOrigin::Begin);
  ASSERT_EQ(file->Read(&byte, 1), 1);
  byte ^= 0x5A;
  file->Seek(at, SeekOrigin::Begin);
  ASSERT_EQ(file->Write(&byte, 1), 1);
}

// What the dry run says of each library is what the real run then does:
// the same libraries written, the same ones not written for the same reason,
// and a library that did not read whole is never written.
TEST_F(QuotaLibraryImport, DryRunForetellsEveryOutcomeOfTheRealRun) {
  TightDisk disk(trace.GetMachine());
  LibrarySpec lib;
  lib.items = {{1, "A01"}, {2, "A02"}};
  lib.prices = {Row(1, 2019, {{1, 3}}), Row(2, 2019, {{1, 5}})};
  for (const char* name : {"good.Dek", "prices.Dek", "materials.Dek", "cut.Dek", "readonly.Dek",
                           "full.Dek"})
    WriteLibrary(disk, Library(name), lib);
  FlipInTable(disk, Library("prices.Dek"), "TXXJ", -6);
  FlipInTable(disk, Library("materials.Dek"), "TGLJZM", 20);
  {
    const std::string bytes = Bytes(Library("cut.Dek"));
    prefix.WriteFile(Utf8FromGbk(Gbk("深圳/定额库/cut.Dek")), bytes.substr(0, bytes.size() - 7));
  }
  std::filesystem::permissions(testing::Utf8Path(disk.ToUnixPath(Library("readonly.Dek"))),
                               std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  PackageSpec pkg;
  pkg.start = pkg.end = MonthStart(2019, 5);
  pkg.entries = {{"TGLJZM", MaterialEntry(lib.items)},
                 {"TXXJ", std::string(kMonthlyHeader) + MonthlyRow(2019, "A01", 1, {{5, 4}})}};
  WritePackage(disk, kPackage, pkg);
  std::map<std::string, std::string> before;
  for (const char* name : {"prices.Dek", "materials.Dek", "cut.Dek", "readonly.Dek", "full.Dek"})
    before[name] = Bytes(Library(name));

  const auto importOnce = [&](bool dryRun) {
    TLoadedPackage package(disk, kPackage);
    LibraryOutcomes found;
    std::string imported;
    ImportIntoQuotaLibraries(disk, &ui, package, Gbk(kFolder), imported, found, dryRun);
    std::map<std::string, LibraryOutcome> byName;
    for (const LibraryOutcome& outcome : found)
      byName[Utf8FromGbk(ExtractFileName(outcome.library))] = outcome;
    return byName;
  };
  const std::map<std::string, LibraryOutcome> dry = importOnce(true);
  for (const auto& [name, bytes] : before)
    EXPECT_TRUE(Bytes(Library(name)) == bytes) << name << " changed in the dry run";
  const std::map<std::string, LibraryOutcome> real = importOnce(false);
  for (const auto& [name, bytes] : before)
    EXPECT_TRUE(Bytes(Library(name)) == bytes) << name << " changed";

  ASSERT_EQ(dry.size(), 6u);
  ASSERT_EQ(real.size(), 6u);
  const std::map<std::string, std::string> reasons = {
      {"good.Dek", ""},
      {"prices.Dek", "定额库已损坏：表TXXJ的数据损坏："},
      {"materials.Dek", "定额库已损坏：表TGLJZM的数据损坏："},
      {"cut.Dek", "定额库已损坏：文件不完整（被截断），文件末尾缺少7字节"},
      {"readonly.Dek", "只读或被占用，无法保存"},
      {"full.Dek", "磁盘空间不足，无法保存"}};
  for (const auto& [name, reason] : reasons) {
    const LibraryOutcome& predicted = dry.at(name);
    const LibraryOutcome& done = real.at(name);
    EXPECT_EQ(predicted.result, done.result) << name;
    EXPECT_EQ(predicted.reason, done.reason) << name;
    EXPECT_EQ(done.result, reason.empty() ? LibraryOutcome::Result::Written
                                          : LibraryOutcome::Result::NotWritten)
        << name;
    EXPECT_EQ(Utf8FromGbk(done.reason).rfind(reason, 0), 0u) << name << ": " << Utf8FromGbk(done.reason);
  }
}

// A library whose save is refused is no installation of the package: the
// route says so, in the dry run as in the real run.
TEST_F(QuotaLibraryImport, ARefusedSaveIsNoImport) {
  TightDisk disk(trace.GetMachine());
  LibrarySpec lib;
  lib.items = {{1, "A01"}};
  WriteLibrary(disk, Library("full.Dek"), lib);
  PackageSpec pkg;
  pkg.start = pkg.end = MonthStart(2019, 5);
  pkg.entries = {{"TGLJZM", MaterialEntry(lib.items)},
                 {"TXXJ", std::string(kMonthlyHeader) + MonthlyRow(2019, "A01", 1, {{5, 4}})}};
  WritePackage(disk, kPackage, pkg);
  for (const bool dryRun : {true, false}) {
    TLoadedPackage package(disk, kPackage);
    outcomes.clear();
    EXPECT_FALSE(ImportIntoQuotaLibraries(disk, &ui, package, Gbk(kFolder), report, outcomes,
                                          dryRun))
        << dryRun;
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, LibraryOutcome::Result::NotWritten);
  }
}

// A second import of the same prices changes no price: no library is
// rewritten, none is kept for undo, and each says its prices are in.
TEST_F(QuotaLibraryImport, PricesAlreadyInLeaveTheLibraryUntouched) {
  LibrarySpec lib;
  lib.items = {{1, "A01"}};
  WriteLibrary(trace.GetMachine(), Library("a.Dek"), lib);
  PackageSpec pkg;
  pkg.start = MonthStart(2019, 11);
  pkg.end = MonthStart(2020, 2);
  pkg.entries = {{"TGLJZM", MaterialEntry(lib.items)},
                 {"TXXJ", std::string(kMonthlyHeader) +
                              MonthlyRow(2019, "A01", 1, {{11, 4}, {12, 6}}) +
                              MonthlyRow(2020, "A01", 1, {{1, 7}, {2, 8}})}};
  WritePackage(trace.GetMachine(), kPackage, pkg);
  CountingKeeper keeper;
  const auto importOnce = [&] {
    TLoadedPackage package(trace.GetMachine(), kPackage);
    outcomes.clear();
    report.clear();
    return ImportIntoQuotaLibraries(trace.GetMachine(), &ui, package, Gbk(kFolder), report,
                                    outcomes, false, &keeper);
  };
  ASSERT_TRUE(importOnce());
  ASSERT_EQ(keeper.replaced.size(), 1u);
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(outcomes[0].changes.has_value());
  EXPECT_EQ(outcomes[0].changes->monthPrices, 4);
  EXPECT_EQ(outcomes[0].changes->newRows, 2);
  const std::filesystem::path file = testing::Utf8Path(trace.GetMachine().ToUnixPath(Library("a.Dek")));
  const std::string written = Bytes(Library("a.Dek"));
  const auto stamp = std::filesystem::last_write_time(file) - std::chrono::hours(1);
  std::filesystem::last_write_time(file, stamp);

  EXPECT_TRUE(importOnce()) << "the package counts as installed: its prices are in";
  EXPECT_EQ(keeper.replaced.size(), 1u) << "nothing kept for undo";
  EXPECT_EQ(report, "");
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].result, LibraryOutcome::Result::Unchanged);
  EXPECT_EQ(outcomes[0].reason, Gbk("价格已是信息价的价格"));
  EXPECT_TRUE(Bytes(Library("a.Dek")) == written) << "the library was rewritten";
  EXPECT_EQ(std::filesystem::last_write_time(file), stamp);
}

// What an import changes is counted month by month, also when two package
// rows write one library row: a month written twice counts once, and one set
// back to the price it had does not count.
TEST_F(QuotaLibraryImport, CountsEachMonthThatTakesAnotherPrice) {
  LibrarySpec lib;
  lib.items = {{1, "A01"}, {2, "A02"}};
  lib.prices = {Row(1, 2019, {{5, 4}})};
  struct Case {
    const char* what;
    std::string rows;
    PriceChanges expected;
  };
  const std::vector<Case> cases = {
      {"each row once",
       MonthlyRow(2019, "A01", 1, {{5, 4}, {6, 7}}) + MonthlyRow(2019, "A02", 2, {{5, 3}}), {2, 1}},
      {"a month written twice and set back",
       MonthlyRow(2019, "A01", 1, {{5, 9}, {6, 7}}) + MonthlyRow(2019, "A02", 2, {{5, 3}}) +
           MonthlyRow(2019, "A01", 1, {{5, 4}}),
       {2, 1}},
      {"a month written twice to a new price",
       MonthlyRow(2019, "A01", 1, {{6, 7}}) + MonthlyRow(2019, "A01", 1, {{6, 8}}), {1, 0}},
  };
  for (const Case& c : cases) {
    WriteLibrary(trace.GetMachine(), Library("a.Dek"), lib);
    PackageSpec pkg;
    pkg.start = MonthStart(2019, 5);
    pkg.end = MonthStart(2019, 6);
    pkg.entries = {{"TGLJZM", MaterialEntry(lib.items)},
                   {"TXXJ", std::string(kMonthlyHeader) + c.rows}};
    WritePackage(trace.GetMachine(), kPackage, pkg);
    for (const bool dryRun : {true, false}) {
      TLoadedPackage package(trace.GetMachine(), kPackage);
      LibraryOutcomes found;
      std::string imported;
      ImportIntoQuotaLibraries(trace.GetMachine(), &ui, package, Gbk(kFolder), imported, found,
                               dryRun);
      ASSERT_EQ(found.size(), 1u) << c.what;
      ASSERT_TRUE(found[0].changes.has_value()) << c.what;
      EXPECT_EQ(found[0].changes->monthPrices, c.expected.monthPrices) << c.what << dryRun;
      EXPECT_EQ(found[0].changes->newRows, c.expected.newRows) << c.what << dryRun;
    }
  }
}

// The dry run's counts for periods that take December: the month prices it
// says would change and the rows it says would be new are the ones the real
// import then writes, and the dry run leaves the library as it was.
TEST_F(QuotaLibraryImport, DryRunCountsDecemberLikeEveryOtherMonth) {
  struct Case {
    const char* name;
    int32_t start, end;
    std::string rows;  // the package's TXXJ rows
    PriceChanges counted;
    std::vector<Prices> written;
  };
  const Case cases[] = {
      {"November and December",
       MonthStart(2019, 11),
       MonthStart(2019, 12),
       MonthlyRow(2019, "A01", 1, {{1, 99}, {11, 5}, {12, 8}}) +
           MonthlyRow(2019, "B02", 2, {{12, 3}}),
       {3, 1},  // A01's November and December, B02's new December
       {Row(1, 2019, {{11, 5}, {12, 8}}), Row(2, 2019, {{12, 3}})}},
      {"December into January",
       MonthStart(2019, 12),
       MonthStart(2020, 1),
       MonthlyRow(2019, "A01", 1, {{11, 99}, {12, 8}}) + MonthlyRow(2020, "A01", 2, {{1, 6}}) +
           MonthlyRow(2019, "B02", 3, {{12, 3}}),
       {3, 2},  // A01's December, new rows: A01 in 2020, B02 in 2019
       {Row(1, 2019, {{12, 8}}), Row(1, 2020, {{1, 6}}), Row(2, 2019, {{12, 3}})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibrarySpec lib;
    lib.items = {{1, "A01"}, {2, "B02"}};
    lib.prices = {Row(1, 2019, {{12, 7}})};
    WriteLibrary(trace.GetMachine(), Library("a.Dek"), lib);
    const std::string before = Bytes(Library("a.Dek"));
    PackageSpec pkg;
    pkg.start = c.start;
    pkg.end = c.end;
    pkg.entries = {{"TGLJZM", MaterialEntry(lib.items)}, {"TXXJ", kMonthlyHeader + c.rows}};
    WritePackage(trace.GetMachine(), kPackage, pkg);

    outcomes.clear();
    {
      TLoadedPackage package(trace.GetMachine(), kPackage);
      ImportIntoQuotaLibraries(trace.GetMachine(), &ui, package, Gbk(kFolder), report, outcomes,
                               true);
    }
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].changes);
    EXPECT_EQ(outcomes[0].changes->monthPrices, c.counted.monthPrices);
    EXPECT_EQ(outcomes[0].changes->newRows, c.counted.newRows);
    EXPECT_EQ(Bytes(Library("a.Dek")), before);

    EXPECT_TRUE(Import());
    EXPECT_EQ(ReadPrices(trace.GetMachine(), Library("a.Dek")), c.written);
  }
}

// A disk that fills up while a library is saved: whether the copy beside
// the library or the writing of its tables finds it full, the library stays
// as it was and its report line says the disk is full, naming the file.
class FullDiskMachine : public testing::BudgetedMachine {
 public:
  FullDiskMachine(Machine& target, int64_t& budget, bool copiesFail)
      : BudgetedMachine(target, budget), copiesFail_(copiesFail) {}
  bool CopyFileUnflushed(const std::string& source, const std::string& target, bool failIfExists,
                         std::string* error = nullptr) override {
    if (copiesFail_ && target.find(".saving-") != std::string::npos) {
      if (error != nullptr) *error = DiskFullReason();
      return false;
    }
    return BudgetedMachine::CopyFileUnflushed(source, target, failIfExists, error);
  }

 private:
  bool copiesFail_;
};

TEST_F(QuotaLibraryImport, AFullDiskIsNamedAndLeavesTheLibraryAsItWas) {
  LibrarySpec lib;
  lib.items = {{1, "A01"}};
  lib.prices = {Row(1, 2019, {{5, 9}})};
  PackageSpec pkg;
  pkg.start = pkg.end = MonthStart(2019, 5);
  pkg.entries = {{"TGLJZM", MaterialEntry(lib.items)},
                 {"TXXJ", std::string(kMonthlyHeader) + MonthlyRow(2019, "A01", 1, {{5, 4}})}};
  WritePackage(trace.GetMachine(), kPackage, pkg);
  for (const bool copiesFail : {false, true}) {
    SCOPED_TRACE(copiesFail ? "the copy beside the library" : "the tables' writes");
    WriteLibrary(trace.GetMachine(), Library("a.Dek"), lib);
    const std::string before = Bytes(Library("a.Dek"));
    int64_t budget = copiesFail ? -1 : 0;
    FullDiskMachine full(trace.GetMachine(), budget, copiesFail);
    outcomes.clear();
    {
      TLoadedPackage package(trace.GetMachine(), kPackage);
      ImportIntoQuotaLibraries(full, &ui, package, Gbk(kFolder), report, outcomes);
    }
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, LibraryOutcome::Result::NotWritten);
    const std::string line = NotWrittenLine(outcomes[0]);
    // The file the save writes beside the library, by its path as resolved.
    const std::string pending = Gbk("C:\\深圳\\定额库\\a.Dek.saving-");
    EXPECT_EQ(line.find(Gbk("   a.Dek 未导入：保存失败：")), 0u) << Utf8FromGbk(line);
    EXPECT_NE(line.find(pending), std::string::npos) << Utf8FromGbk(line);
    EXPECT_EQ(line.substr(line.size() - DiskFullReason().size()), DiskFullReason())
        << Utf8FromGbk(line);
    EXPECT_EQ(Bytes(Library("a.Dek")), before);
    EXPECT_EQ(ReadPrices(trace.GetMachine(), Library("a.Dek")), lib.prices);
  }
}

}  // namespace
}  // namespace xxj
