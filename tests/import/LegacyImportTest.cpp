#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "import/ImportTestSupport.h"
#include "import/LegacyDatabaseImport.h"
#include "import/LegacyTestSupport.h"
#include "import/LibraryKeeper.h"
#include "package/LoadedPackage.h"
#include "support/base/DayNumber.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/MessageDialog.h"
#include "testutil/ErrorText.h"
#include "testutil/RecordingUserInterface.h"
#include "testutil/SqlEngines.h"
#include "testutil/SqliteFile.h"
#include "testutil/TempFolder.h"
#include "testutil/TestPrefix.h"
#include "testutil/TraceRecordingMachine.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::QuerySql;
using testing::RunSql;

const char* const kInstall = "C:\\Zenvo2006\\";
const char* const kPackage = "C:\\pkg\\prices.xxj";
const char* const kMonthly =
    "Year,ZMBH,DekID,ZMMC,GG,DW,LX,DEDJ,Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec\n";
const char* const kMonths = "JAN,FEB,MAR,APR,MAY,JUN,JUL,AUG,SEP,OCT,NOV,DEC";

// Every case runs through each engine that reaches legacy databases.
class LegacyImport : public ::testing::TestWithParam<testing::NamedSqlEngine> {
 protected:
  LegacyImport() {
    fs::create_directories(prefix.DriveC() / "pkg");
    fs::create_directories(Db(""));
  }

  // A database of the installation's quota library folder (UTF-8 name).
  fs::path Db(const std::string& name) const {
    return prefix.DriveC() / testing::Utf8Path("Zenvo2006/定额库/" + name);
  }
  // "DekSetUp.ini" from UTF-8 text.
  void Settings(const std::string& utf8) { prefix.WriteFile("Zenvo2006/DekSetUp.ini", Gbk(utf8)); }
  void Library(const std::string& name, int dekId, const std::string& rows) {
    testing::CreateLegacyDatabase(Db(name), dekId);
    if (!rows.empty()) RunSql(Db(name), rows);
  }
  // The package and the settings the driver would set for it.
  void Package(const std::string& csv, int32_t libraryId, int startYear, int startMonth,
               int endYear, int endMonth) {
    const int32_t start = DayNumber(startYear, startMonth, 1);
    const int32_t end = DayNumber(endYear, endMonth, 1);
    testing::WritePricePackage(machine, kPackage, csv, libraryId, start, end);
    dm.Settings.StartDate = start;
    dm.Settings.EndDate = end;
    dm.Settings.PackageLibraryId = libraryId;
  }
  bool Import(const std::string& label = "Zenvo2006") {
    TLoadedPackage package(machine, kPackage);
    return dm.ImportIntoLegacyInstall(package, kInstall, report, label, outcomes);
  }
  // id|year|JAN|...|DEC of every price row.
  std::string Prices(const std::string& name) const {
    return QuerySql(Db(name),
                    std::string("SELECT id, year, ") + kMonths + " FROM TXXJ ORDER BY id, year");
  }
  bool Traced(const std::string& line) const {
    return std::find(traces.begin(), traces.end(), line) != traces.end();
  }
  void CollectTraces() { traces = machine.lines; }

  testing::TestPrefix prefix;
  testing::TraceRecordingMachine machine{prefix.GetMachine()};
  testing::RecordingUserInterface ui;
  testing::RecordingStatus window;
  TLegacyDatabaseImport dm{machine, &ui, window, *GetParam().engine};
  ReportLines report;
  LibraryOutcomes outcomes;
  std::vector<std::string> traces;
};

const std::string kHeader = Gbk("导入2006版路径“C:\\Zenvo2006\\”下的定额库:\r\n");

// Cover, February to December 2019: the window's months take present,
// non-zero package prices; January, other years and other libraries' rows
// stay; a material without a row for the year gets one.
TEST_P(LegacyImport, MonthlyCoverWritesTheWindowOfTheYear) {
  Settings("[库]\nSource=定额库\\a.mdb\n");
  const std::string all = "12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5";
  Library("a.mdb", 102013,
          "INSERT INTO TGLJZM (id, zmbh) VALUES (1,'A01'),(2,'A02'),(3,'A03'),(4,'B04');"
          "INSERT INTO TXXJ (id, year, " +
              std::string(kMonths) +
              ") VALUES"
              "(1,2018," +
              all + "),(1,2019," + all + "),(2,2019," + all + "),(3,2019," + all + ");");
  Package(std::string(kMonthly) +
              "2019,a01,102013,螺纹钢,HRB400,t,2,4000,99,13,0,,14,14,14,14,14,14,14,14\n"
              "2019,A02,102013,,,,,,,,,,,,,,,,,15\n"
              "2019,B04,102013,,,,,,,16,,,,,,,,,,\n"
              "2019,Z99,102013,,,,,,1,1,1,1,1,1,1,1,1,1,1,1\n"
              "2019,A03,999999,,,,,,1,1,1,1,1,1,1,1,1,1,1,1\n",
          102013, 2019, 2, 2019, 12);

  EXPECT_TRUE(Import());

  EXPECT_EQ(Prices("a.mdb"),
            "1|2018|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5\n"
            "1|2019|12.5|13.0|12.5|12.5|14.0|14.0|14.0|14.0|14.0|14.0|14.0|14.0\n"
            "2|2019|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5|15.0\n"
            "3|2019|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5\n"
            "4|2019|0.0|16.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0\n");
  EXPECT_EQ(QuerySql(Db("a.mdb"),
                     "SELECT count(*) FROM TXXJ WHERE typeof(JAN)<>'real' OR "
                     "typeof(FEB)<>'real' OR typeof(DEC)<>'real' OR "
                     "typeof(YAVG)<>'real'; SELECT count(*) FROM TGLJZM"),
            "0\n4\n");
  // The temporary table stays, with the period's months and typed columns.
  EXPECT_EQ(
      QuerySql(Db("a.mdb"),
               "SELECT group_concat(name || ':' || type) FROM pragma_table_info('TIMPXXJTMP')"),
      "ZMBH:TEXT,ZMMC:TEXT,GG:TEXT,DW:TEXT,LX:INTEGER,DEDJ:REAL,YEAR:INTEGER,FEB:REAL,"
      "MAR:REAL,APR:REAL,MAY:REAL,JUN:REAL,JUL:REAL,AUG:REAL,SEP:REAL,OCT:REAL,NOV:REAL,"
      "DEC:REAL\n");
  EXPECT_EQ(QuerySql(Db("a.mdb"),
                     "SELECT ZMBH, typeof(LX), LX, typeof(DEDJ), DEDJ, FEB FROM "
                     "TIMPXXJTMP WHERE ZMBH='a01'"),
            "a01|integer|2|real|4000.0|13.0\n");

  EXPECT_EQ(report, (ReportLines{kHeader, "   a.mdb"}));
  EXPECT_TRUE(window.line.ends_with(Gbk("(C:\\Zenvo2006\\定额库\\a.mdb)")));
  EXPECT_TRUE(ui.dialogs.empty());
  CollectTraces();
  const std::string connection =
      Gbk("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Zenvo2006\\定额库\\a.mdb;Persist "
          "Security Info=False;Jet OLEDB:Database Password=松柏竹梅兰菊");
  for (
      const std::string& line :
      {Gbk("定额库数量1"), Gbk("开始导入到定额库：") + connection,
       Gbk("连接定额库成功：") + connection, Gbk("开始ImpXxjStep2：102013"), Gbk("2019年"),
       Gbk("begin ExecSQL：") +
           "UPDATE (txxj AS j INNER JOIN tgljzm AS g ON j.id=g.id) INNER JOIN TIMPXXJTMP AS t ON "
           "(g.zmbh=t.zmbh and t.year=2019) SET j.[FEB]=iif(t.[FEB] is null or t.[FEB]=0,j.[FEB],"
           "t.[FEB]),j.[MAR]=iif(t.[MAR] is null or t.[MAR]=0,j.[MAR],t.[MAR]),j.[APR]=iif(t.[APR] "
           "is null or t.[APR]=0,j.[APR],t.[APR]),j.[MAY]=iif(t.[MAY] is null or t.[MAY]=0,j.[MAY],"
           "t.[MAY]),j.[JUN]=iif(t.[JUN] is null or t.[JUN]=0,j.[JUN],t.[JUN]),j.[JUL]=iif(t.[JUL] "
           "is null or t.[JUL]=0,j.[JUL],t.[JUL]),j.[AUG]=iif(t.[AUG] is null or t.[AUG]=0,j.[AUG],"
           "t.[AUG]),j.[SEP]=iif(t.[SEP] is null or t.[SEP]=0,j.[SEP],t.[SEP]),j.[OCT]=iif(t.[OCT] "
           "is null or t.[OCT]=0,j.[OCT],t.[OCT]),j.[NOV]=iif(t.[NOV] is null or t.[NOV]=0,j.[NOV],"
           "t.[NOV]),j.[DEC]=iif(t.[DEC] is null or t.[DEC]=0,j.[DEC],t.[DEC]) WHERE j.year=2019",
       Gbk("结束InsOldXxj_Sql：102013")})
    EXPECT_TRUE(Traced(line)) << Utf8FromGbk(line);
  const auto& progress = ui.progress;
  EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](const auto& p) {
    return p.text == Gbk("正在导入 2019 年的信息价...") && p.Low() == 1000 && p.High() == 100;
  }));
}

// November 2018 to March 2019: each year takes its own months, and every
// year of a material's prices enters the temporary table. A second row of a
// code and year, in any letter case, is left out.
TEST_P(LegacyImport, PeriodOverTheTurnOfTheYearImportsBothYears) {
  Settings("[库]\nSource=定额库\\a.mdb\n");
  Library("a.mdb", 102013,
          "INSERT INTO TGLJZM (id, zmbh) VALUES (1,'A01'),(2,'A02');"
          "INSERT INTO TXXJ (id, year, " +
              std::string(kMonths) +
              ") VALUES (1,2018,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5);");
  Package(std::string(kMonthly) +
              "2018,A01,102013,,,,,,1,1,1,1,1,1,1,1,1,1,20,21\n"
              "2019,A01,102013,,,,,,22,23,24,99,,,,,,,,\n"
              "2019,a01,102013,,,,,,77,77,77,,,,,,,,,\n"
              "2019,A02,102013,,,,,,30,,,,,,,,,,,\n",
          102013, 2018, 11, 2019, 3);

  EXPECT_TRUE(Import());

  EXPECT_EQ(Prices("a.mdb"),
            "1|2018|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5|20.0|21.0\n"
            "1|2019|22.0|23.0|24.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0\n"
            "2|2019|30.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0\n");
  EXPECT_EQ(QuerySql(Db("a.mdb"),
                     "SELECT ZMBH, YEAR FROM TIMPXXJTMP ORDER BY ZMBH, YEAR; SELECT "
                     "count(*) FROM pragma_table_info('TIMPXXJTMP')"),
            "A01|2018\nA01|2019\nA02|2019\n19\n");
  EXPECT_EQ(dm.StartYear, 2018);
  EXPECT_EQ(dm.EndYear, 2019);
  CollectTraces();
  EXPECT_TRUE(Traced(Gbk("2018年")));
  EXPECT_TRUE(Traced(Gbk("2019年")));
}

// Supplement fills only months that hold exactly 0.
TEST_P(LegacyImport, SupplementFillsOnlyZeroMonths) {
  Settings("[库]\nSource=定额库\\a.mdb\n");
  Library("a.mdb", 102013,
          "INSERT INTO TGLJZM (id, zmbh) VALUES (1,'A01');"
          "INSERT INTO TXXJ (id, year, JAN, FEB, MAR, APR, MAY) VALUES (1,2019,0,NULL,12.5,0,0);");
  Package(std::string(kMonthly) + "2019,A01,102013,,,,,,13,13,13,0,,,,,,,,\n", 102013, 2019, 1,
          2019, 5);
  dm.Settings.SupplementMode = 1;

  EXPECT_TRUE(Import());

  EXPECT_EQ(Prices("a.mdb"), "1|2019|13.0|NULL|12.5|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0\n");
}

// The temporary table of the last import is replaced by the next one.
TEST_P(LegacyImport, ASecondImportReplacesTheTemporaryTable) {
  Settings("[库]\nSource=定额库\\a.mdb\n");
  Library("a.mdb", 102013, "INSERT INTO TGLJZM (id, zmbh) VALUES (1,'A01');");
  Package(std::string(kMonthly) + "2019,A01,102013,,,,,,5,,,,,,,,,,,\n", 102013, 2019, 1, 2019, 1);
  EXPECT_TRUE(Import());
  Package(std::string(kMonthly) + "2019,A01,102013,,,,,,6,7,,,,,,,,,,\n", 102013, 2019, 1, 2019, 2);
  EXPECT_TRUE(Import());
  EXPECT_EQ(Prices("a.mdb"), "1|2019|6.0|7.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0\n");
  EXPECT_EQ(QuerySql(Db("a.mdb"), "SELECT ZMBH, JAN, FEB FROM TIMPXXJTMP"), "A01|6.0|7.0\n");
  EXPECT_EQ(report, (ReportLines{kHeader, "   a.mdb", kHeader, "   a.mdb"}));
}

// One price for every month of the window; a package of another library
// leaves that library alone and does not report it.
TEST_P(LegacyImport, SinglePriceLayout) {
  Settings("[a]\nSource=定额库\\a.mdb\n[b]\nSource=定额库\\b.mdb\n");
  const std::string rows =
      "INSERT INTO TGLJZM (id, zmbh) VALUES (1,'A01'),(2,'A02');"
      "INSERT INTO TXXJ (id, year, " +
      std::string(kMonths) +
      ") VALUES (1,2019,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5);";
  Library("a.mdb", 102013, rows);
  Library("b.mdb", 102014, rows);
  const std::string before = testing::TempFolder::ReadFile(Db("b.mdb"));
  Package(
      "ZMBH,GLJBH:text(50),GLJMC:text(100),DW,GG,GLLX:int,DEDJ,XXDJ:dbl\n"
      "1,a01,钢,t,,2,4000,8.5\n"
      "2,A02,钢,t,,2,4000,7\n"
      "2,A02,钢,t,,2,4000,9\n",
      102013, 2019, 3, 2019, 5);

  EXPECT_TRUE(Import());

  EXPECT_TRUE(dm.SinglePriceLayout);
  EXPECT_EQ(Prices("a.mdb"),
            "1|2019|12.5|12.5|8.5|8.5|8.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5\n"
            "2|2019|0.0|0.0|7.0|7.0|7.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0\n");
  EXPECT_EQ(
      QuerySql(Db("a.mdb"),
               "SELECT group_concat(name || ':' || type) FROM pragma_table_info('TIMPXXJTMP')"),
      "ZMBH:TEXT,XXDJ:REAL,ZMMC:TEXT,DW:TEXT,GG:TEXT,LX:INTEGER,DEDJ:REAL\n");
  EXPECT_EQ(Prices("b.mdb"),
            "1|2019|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5|12.5\n");
  EXPECT_EQ(testing::TempFolder::ReadFile(Db("b.mdb")), before) << "nothing of it is written";
  EXPECT_EQ(report, (ReportLines{kHeader, "   a.mdb"}));
}

// The report names a database by its file name, split at whole GBK
// characters: the second byte of "乗" is the byte of "\\".
TEST_P(LegacyImport, ReportNamesADatabaseWhoseNameHoldsABackslashTrailByte) {
  Settings("[库]\nSource=定额库\\乗.mdb\n");
  Library("乗.mdb", 102013, "INSERT INTO TGLJZM (id, zmbh) VALUES (1,'A01');");
  Package(std::string(kMonthly) + "2019,A01,102013,,,,,,5,,,,,,,,,,,\n", 102013, 2019, 1, 2019, 1);

  EXPECT_TRUE(Import());

  EXPECT_EQ(report, (ReportLines{kHeader, Gbk("   乗.mdb")}));
}

// A ";" may stand in a file name; it must not cut the database's path short,
// which would pass it over as missing without a word.
TEST_P(LegacyImport, ADatabaseWhoseNameHoldsASemicolonIsImported) {
  Settings("[库]\nSource=定额库\\a;b.mdb\n");
  Library("a;b.mdb", 102013, "INSERT INTO TGLJZM (id, zmbh) VALUES (1,'A01');");
  Package(std::string(kMonthly) + "2019,A01,102013,,,,,,5,,,,,,,,,,,\n", 102013, 2019, 1, 2019, 1);

  EXPECT_TRUE(Import());

  EXPECT_EQ(Prices("a;b.mdb"), "1|2019|5.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0\n");
  EXPECT_EQ(report, (ReportLines{kHeader, "   a;b.mdb"}));
}

// Each listed database on its own: a missing file is skipped without a
// word, one that does not open gets the box, a bill-of-quantities library
// gets nothing, and 0 is an ordinary library id.
TEST_P(LegacyImport, EachDatabaseOfTheInstallationOnItsOwn) {
  Settings(
      "[missing]\nSource=定额库\\missing.mdb\n"
      "[bad]\nSource=定额库\\bad.mdb\n"
      "[bill]\nSource=c:\\ZENVO2006\\定额库\\BILL.MDB\n"
      "[none]\nName=x\n"
      "[empty]\nSource=\n"
      "[zero]\n Source = \"定额库\\zero.mdb\" \n");
  prefix.WriteFile("Zenvo2006/定额库/bad.mdb", "Standard Jet DB");
  const std::string rows = "INSERT INTO TGLJZM (id, zmbh) VALUES (1,'A01');";
  Library("bill.mdb", 101001, rows);
  Library("zero.mdb", 0, rows);
  const std::string bill = testing::TempFolder::ReadFile(Db("bill.mdb"));
  Package(std::string(kMonthly) + "2019,A01,0,,,,,,5,,,,,,,,,,,\n", 0, 2019, 1, 2019, 1);

  std::vector<std::string> list;
  EXPECT_TRUE(dm.ListQuotaDatabases(kInstall, list));
  ASSERT_EQ(list.size(), 4u);
  // The drive letter as the OS writes it: Windows keeps the "c:" given.
  EXPECT_NE(
      UpperAscii(list[2]).find(UpperAscii(Gbk("Data Source=C:\\ZENVO2006\\定额库\\BILL.MDB;"))),
      std::string::npos);
  EXPECT_NE(list[3].find(Gbk("Data Source=C:\\Zenvo2006\\定额库\\zero.mdb;")), std::string::npos);

  EXPECT_TRUE(Import(""));

  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].caption, Gbk("提示"));
  EXPECT_EQ(ui.dialogs[0].text,
            Gbk("联结定额库 C:\\Zenvo2006\\定额库\\bad.mdb 失败，导入不成功！"));
  EXPECT_EQ(ui.dialogs[0].buttons.size(), 1u);
  EXPECT_EQ(testing::TempFolder::ReadFile(Db("bad.mdb")), "Standard Jet DB");
  EXPECT_EQ(testing::TempFolder::ReadFile(Db("bill.mdb")), bill);
  EXPECT_FALSE(fs::exists(Db("missing.mdb")));
  EXPECT_EQ(Prices("zero.mdb"), "1|2019|5.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0\n");
  EXPECT_EQ(report, (ReportLines{kHeader, "   zero.mdb"}));
  // The missing database is no library; the others are accounted for.
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[0].library, Gbk("C:\\Zenvo2006\\定额库\\bad.mdb"));
  EXPECT_EQ(outcomes[0].result, LibraryOutcome::Result::NotWritten);
  EXPECT_EQ(outcomes[0].reason.rfind(Gbk("无法连接："), 0), 0u);
  EXPECT_EQ(outcomes[1].result, LibraryOutcome::Result::Unchanged);
  EXPECT_EQ(outcomes[2].result, LibraryOutcome::Result::Written);
}

// A read-only database and one another program holds locked do not open:
// the box names the edition and the file, and the file stays as it was.
TEST_P(LegacyImport, ConnectionFailureBoxNamesTheEditionAndTheFile) {
  Settings("[ro]\nSource=定额库\\ro.mdb\n[busy]\nSource=定额库\\busy.mdb\n");
  const std::string rows = "INSERT INTO TGLJZM (id, zmbh) VALUES (1,'A01');";
  Library("ro.mdb", 102013, rows);
  Library("busy.mdb", 102013, rows);
  fs::permissions(Db("ro.mdb"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(testing::Utf8Name(Db("busy.mdb")).c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string readOnly = testing::TempFolder::ReadFile(Db("ro.mdb"));
  const std::string busy = testing::TempFolder::ReadFile(Db("busy.mdb"));
  Package(std::string(kMonthly) + "2019,A01,102013,,,,,,5,,,,,,,,,,,\n", 102013, 2019, 1, 2019, 1);

  EXPECT_TRUE(Import());

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_EQ(ui.dialogs.size(), 2u);
  EXPECT_EQ(ui.dialogs[0].text,
            Gbk("Zenvo2006联结定额库 C:\\Zenvo2006\\定额库\\ro.mdb 失败，导入不成功！"));
  EXPECT_EQ(ui.dialogs[1].text,
            Gbk("Zenvo2006联结定额库 C:\\Zenvo2006\\定额库\\busy.mdb 失败，导入不成功！"));
  EXPECT_EQ(testing::TempFolder::ReadFile(Db("ro.mdb")), readOnly);
  EXPECT_EQ(testing::TempFolder::ReadFile(Db("busy.mdb")), busy);
  EXPECT_EQ(report, (ReportLines{kHeader}));
  ASSERT_EQ(outcomes.size(), 2u);
  for (const LibraryOutcome& outcome : outcomes)
    EXPECT_EQ(outcome.result, LibraryOutcome::Result::NotWritten) << outcome.library;
}

TEST_P(LegacyImport, InstallationsWithoutDatabasesReportOnlyTheirFolder) {
  Package(std::string(kMonthly) + "2019,A01,102013,,,,,,5,,,,,,,,,,,\n", 102013, 2019, 1, 2019, 1);
  EXPECT_TRUE(Import());  // no DekSetUp.ini
  Settings("Source=定额库\\a.mdb\n; no section at all\n");
  Library("a.mdb", 102013, "");
  EXPECT_TRUE(Import());
  EXPECT_EQ(report, (ReportLines{kHeader, kHeader}));
  CollectTraces();
  EXPECT_EQ(std::count(traces.begin(), traces.end(), Gbk("定额库数量0")), 2);
}

// An empty price entry ends the whole installation silently, before any
// database is changed.
TEST_P(LegacyImport, EmptyPriceEntryAbortsTheInstallation) {
  Settings("[a]\nSource=定额库\\a.mdb\n[b]\nSource=定额库\\b.mdb\n");
  Library("a.mdb", 102013, "");
  Library("b.mdb", 102013, "");
  const std::string before = testing::TempFolder::ReadFile(Db("a.mdb"));
  Package(kMonthly, 102013, 2019, 1, 2019, 1);
  EXPECT_THROW(Import(), EAbort);
  EXPECT_EQ(testing::TempFolder::ReadFile(Db("a.mdb")), before);
  EXPECT_EQ(report, (ReportLines{kHeader}));
  CollectTraces();
  EXPECT_EQ(
      std::count_if(traces.begin(), traces.end(),
                    [](const std::string& l) { return l.starts_with(Gbk("开始导入到定额库：")); }),
      1);
}

// Databases that lack a table are not reported, not changed, and named as
// not written with the missing table; the next database still goes on.
TEST_P(LegacyImport, DatabasesLackingATable) {
  Package(std::string(kMonthly) + "2019,A01,102013,,,,,,5,,,,,,,,,,,\n", 102013, 2019, 1, 2019, 1);
  // Each case in a folder of its own: the last database imported stays
  // connected, and Windows removes no file that is open.
  for (const std::string table : {"TVersion", "TGLJZM", "TXXJ"}) {
    fs::create_directories(Db(table));
    Settings("[a]\nSource=定额库\\" + table + "\\a.mdb\n[b]\nSource=定额库\\" + table +
             "\\b.mdb\n");
    Library(table + "/a.mdb", 102013, "DROP TABLE " + table);
    Library(table + "/b.mdb", 102013, "INSERT INTO TGLJZM (id, zmbh) VALUES (1,'A01');");
    const std::string before = testing::TempFolder::ReadFile(Db(table + "/a.mdb"));
    report.clear();
    outcomes.clear();
    EXPECT_EQ(testing::ErrorOf([&] { Import(); }), "(no error)") << table;
    EXPECT_EQ(report, (ReportLines{kHeader, "   b.mdb"})) << table;
    EXPECT_EQ(testing::TempFolder::ReadFile(Db(table + "/a.mdb")), before) << table;
    ASSERT_EQ(outcomes.size(), 2u) << table;
    EXPECT_EQ(outcomes[0].library, Gbk("C:\\Zenvo2006\\定额库\\" + table + "\\a.mdb"));
    EXPECT_EQ(outcomes[0].result, LibraryOutcome::Result::NotWritten) << table;
    EXPECT_NE(UpperAscii(outcomes[0].reason).find(UpperAscii(table)), std::string::npos)
        << outcomes[0].reason;
    EXPECT_EQ(outcomes[1].result, LibraryOutcome::Result::Written) << table;
  }
}

// A failed yearly statement ends the year loop, and the database is not
// written at all: the years before it are not kept either.
TEST_P(LegacyImport, FailedYearLeavesTheDatabaseAsItWas) {
  Settings("[a]\nSource=定额库\\a.mdb\n");
  Library("a.mdb", 102013,
          "INSERT INTO TGLJZM (id, zmbh) VALUES (1,'A01');"
          "CREATE TRIGGER no2019 BEFORE INSERT ON TXXJ WHEN NEW.year=2019 "
          "BEGIN SELECT RAISE(ABORT, 'closed year'); END;");
  const std::string before = testing::TempFolder::ReadFile(Db("a.mdb"));
  Package(std::string(kMonthly) +
              "2018,A01,102013,,,,,,,,,,,,,,,,,18\n"
              "2019,A01,102013,,,,,,19,,,,,,,,,,,\n"
              "2020,A01,102013,,,,,,20,,,,,,,,,,,\n",
          102013, 2018, 12, 2020, 1);
  EXPECT_TRUE(Import());
  EXPECT_EQ(testing::TempFolder::ReadFile(Db("a.mdb")), before);
  EXPECT_EQ(report, (ReportLines{kHeader}));
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].result, LibraryOutcome::Result::NotWritten);
  EXPECT_NE(outcomes[0].reason.find("closed year"), std::string::npos) << outcomes[0].reason;
  CollectTraces();
  EXPECT_FALSE(Traced(Gbk("2020年")));
}

// What a keeper is asked to keep.
struct CountingKeeper : LibraryKeeper {
  void BeforeReplace(const std::string&, const std::string&) override {}
  void KeepDatabase(const std::string& path, SqlConnection&) override { kept.push_back(path); }
  void DatabaseImported(const std::string&) override { ++imported; }
  std::vector<std::string> kept;
  int imported = 0;
};

// The bytes of a file and when it was last written.
struct FileState {
  std::string bytes;
  fs::file_time_type written;
  bool operator==(const FileState&) const = default;
};
FileState StateOf(const fs::path& file) {
  return {testing::TempFolder::ReadFile(file), fs::last_write_time(file)};
}
// Dates the file back, so that a write now would show.
void DateBack(const fs::path& file) {
  fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(48));
}

const char* const kCoverRows =
    "INSERT INTO TGLJZM (id, zmbh) VALUES (1,'A01'),(2,'A02'),(3,'A03'),(4,'B04');"
    "INSERT INTO TXXJ (id, year, JAN,FEB,MAR,APR,MAY,JUN,JUL,AUG,SEP,OCT,NOV,DEC) VALUES"
    "(1,2019,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5),"
    "(2,2019,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5),"
    "(3,2019,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5);";
// Many more materials whose February price the package holds already: the
// import rewrites their rows with the same prices, more than the database
// engine's cache holds, and counts nothing for them.
const char* const kManyRows =
    "WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM n WHERE i < 30999) "
    "INSERT INTO TGLJZM (id, zmbh) SELECT i, 'F' || i FROM n;"
    "INSERT INTO TXXJ (id, year, FEB) SELECT id, 2019, 5 FROM TGLJZM WHERE id >= 1000;";
std::string ManyPackageRows() {
  std::string rows;
  for (int i = 1000; i < 31000; ++i)
    rows += "2019,F" + std::to_string(i) + ",102013,,,,,,,5,,,,,,,,,,\n";
  return rows;
}
const char* const kCoverPackage =
    "2019,a01,102013,,,,,,99,13,0,,14,14,14,14,14,14,14,14\n"
    "2019,A02,102013,,,,,,,,,,,,,,,,,15\n"
    "2019,B04,102013,,,,,,,16,,,,,,,,,,\n";

// The dry run imports in a transaction it rolls back: the database keeps its
// bytes and its time, nothing is left beside it, and the counts are those of
// the import (A01: February and May to December; A02: December; B04 a new
// row with February set).
TEST_P(LegacyImport, DryRunCountsWhatTheImportChangesAndWritesNothing) {
  Settings("[库]\nSource=定额库\\a.mdb\n");
  Library("a.mdb", 102013, std::string(kCoverRows) + kManyRows);
  Package(std::string(kMonthly) + kCoverPackage + ManyPackageRows(), 102013, 2019, 2, 2019, 12);
  DateBack(Db("a.mdb"));
  const FileState before = StateOf(Db("a.mdb"));
  dm.Settings.DryRun = true;
  CountingKeeper keeper;
  dm.SetKeeper(&keeper);

  EXPECT_TRUE(Import());

  EXPECT_EQ(StateOf(Db("a.mdb")), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(Db("")), fs::directory_iterator()), 1)
      << "no journal, probe or copy is left";
  EXPECT_TRUE(keeper.kept.empty());
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].result, LibraryOutcome::Result::Written);
  ASSERT_TRUE(outcomes[0].changes.has_value());
  EXPECT_EQ(outcomes[0].changes->monthPrices, 11);
  EXPECT_EQ(outcomes[0].changes->newRows, 1);
  EXPECT_EQ(report, (ReportLines{kHeader}));
}

// A run after the prices are in changes no price: the database is not
// written (same bytes, same time), nothing is kept for an undo, and the run
// and the dry run both say the prices are already in.
TEST_P(LegacyImport, ARunThatWouldChangeNoPriceLeavesTheDatabaseAlone) {
  Settings("[库]\nSource=定额库\\a.mdb\n");
  Library("a.mdb", 102013, std::string(kCoverRows) + kManyRows);
  Package(std::string(kMonthly) + kCoverPackage + ManyPackageRows(), 102013, 2019, 2, 2019, 12);
  CountingKeeper keeper;
  dm.SetKeeper(&keeper);
  EXPECT_TRUE(Import());
  ASSERT_EQ(keeper.kept.size(), 1u) << "the first run writes and keeps";
  EXPECT_EQ(report, (ReportLines{kHeader, "   a.mdb"}));

  for (const bool dryRun : {true, false}) {
    SCOPED_TRACE(dryRun ? "dry run" : "run");
    DateBack(Db("a.mdb"));
    const FileState imported = StateOf(Db("a.mdb"));
    report.clear();
    outcomes.clear();
    keeper.kept.clear();
    dm.Settings.DryRun = dryRun;

    EXPECT_TRUE(Import());

    EXPECT_EQ(StateOf(Db("a.mdb")), imported);
    EXPECT_TRUE(keeper.kept.empty());
    EXPECT_EQ(report, (ReportLines{kHeader}));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, LibraryOutcome::Result::Unchanged);
    EXPECT_EQ(outcomes[0].reason, Gbk("价格已是信息价的价格"));
    EXPECT_TRUE(IsUpToDate(outcomes[0])) << "the report says the prices are in";
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, LegacyImport, ::testing::ValuesIn(testing::LegacySqlEngines()),
                         testing::SqlEngineName);

// The months each year of a period takes; the statements built from them are
// covered by the imports above, which run them.
TEST(LegacyPeriod, MonthsOfEachYear) {
  testing::TestPrefix prefix;
  testing::RecordingStatus status;
  TLegacyDatabaseImport dm(prefix.GetMachine(), nullptr, status);
  dm.Settings.StartDate = DayNumber(2018, 11, 1);
  dm.Settings.EndDate = DayNumber(2020, 2, 29);
  EXPECT_EQ(dm.MonthRangeOfYear(2018), std::make_pair(11, 12));
  EXPECT_EQ(dm.MonthRangeOfYear(2019), std::make_pair(1, 12));
  EXPECT_EQ(dm.MonthRangeOfYear(2020), std::make_pair(1, 2));
  dm.Settings.EndDate = DayNumber(2018, 12, 31);
  EXPECT_EQ(dm.MonthRangeOfYear(2017), std::make_pair(11, 12));
}

}  // namespace
}  // namespace xxj
