// A 2006 installation's Jet databases get the engine's statements as the
// engine builds them, untranslated, and the temporary table's rows as values
// of the column types the Access driver reports.
#include <gtest/gtest.h>

#include <filesystem>

#include "import/ImportTestSupport.h"
#include "import/LegacyDatabaseImport.h"
#include "import/LegacyTestSupport.h"
#include "package/LoadedPackage.h"
#include "platform/SqlDatabase.h"
#include "support/base/DayNumber.h"
#include "support/base/TextEncoding.h"
#include "testutil/RecordingUserInterface.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

// Renders a value as its kind and its value, so a logged row shows the type the import chose for
// each column. Text is turned from GBK to UTF-8 so the expectations can be written in UTF-8. Reals
// use std::to_string's six decimals, so 5.5 shows as "real 5.500000".
std::string Shown(const SqlValue& value) {
  switch (value.kind) {
    case SqlValue::Kind::Null:
      return "null";
    case SqlValue::Kind::Integer:
      return "int " + std::to_string(value.integer);
    case SqlValue::Kind::Real:
      return "real " + std::to_string(value.real);
    case SqlValue::Kind::Text:
      return "text " + Utf8FromGbk(value.text);
  }
  return "?";
}

// What a Jet database is asked to do, as the Access driver would be asked.
class RecordingJetDatabase : public SqlDatabase {
 public:
  // The log belongs to the engine, so the engine must outlive every database it opens.
  explicit RecordingJetDatabase(std::vector<std::string>& log) : log_(log) {}

  // The Jet dialect makes the import build Access-style statements (iif, isnull, SELECT ... INTO),
  // which the test compares word for word.
  SqlDialect Dialect() const override { return SqlDialect::Jet; }
  // Each statement reports one affected row, so the run can tell from the yearly statements that
  // the import changes something.
  int64_t Run(const std::string& sql, std::string_view) override {
    log_.push_back(sql);
    return 1;
  }
  // Every query answers 102013, the package's library id, so the database passes the "select DekID
  // from TVersion" check.
  std::optional<int64_t> FirstInteger(const std::string& sql, std::string_view) override {
    log_.push_back(sql);
    return 102013;
  }
  std::vector<std::vector<SqlField>> Rows(const std::string& sql, std::string_view) override {
    log_.push_back(sql);
    return {};
  }
  // TIMPXXJTMP as SELECT ... INTO makes it in Jet, with the Access driver's
  // type names.
  std::optional<std::vector<SqlColumn>> Columns(std::string_view table) override {
    // Only TIMPXXJTMP has columns. Its month columns are JAN and FEB, the two months of the test's
    // period.
    if (!SameTextAscii(table, "TIMPXXJTMP")) return std::nullopt;
    return std::vector<SqlColumn>{{"ZMBH", "VARCHAR"}, {"ZMMC", "VARCHAR"}, {"GG", "VARCHAR"},
                                  {"DW", "VARCHAR"},   {"LX", "SMALLINT"},  {"DEDJ", "DOUBLE"},
                                  {"YEAR", "INTEGER"}, {"JAN", "DOUBLE"},   {"FEB", "DOUBLE"}};
  }
  // The values are read by the columns' index, so both lists must be the same length. The row is
  // logged as name=kind value in column order.
  void Insert(const std::string& table, const std::vector<std::string>& columns,
              const std::vector<SqlValue>& values) override {
    std::string row = "append to " + table + ":";
    for (size_t i = 0; i < columns.size(); ++i) row += " " + columns[i] + "=" + Shown(values[i]);
    log_.push_back(row);
  }
  void BackupTo(Machine&, const std::string& path) override { log_.push_back("copy to " + path); }
  void BeginTransaction() override { log_.push_back("begin"); }
  void Commit() override { log_.push_back("commit"); }
  void Rollback() override { log_.push_back("rollback"); }
  bool InTransaction() const override { return true; }

 private:
  std::vector<std::string>& log_;
};

// Open logs the access mode and the connection text in UTF-8, then returns a new database that
// writes to this same log. The log is mutable because Open is const.
class RecordingJetEngine : public SqlEngine {
 public:
  std::unique_ptr<SqlDatabase> Open(Machine&, const std::string& connection,
                                    SqlAccess access) const override {
    log.push_back((access == SqlAccess::ReadWrite ? "open " : "open to read ") +
                  Utf8FromGbk(connection));
    return std::make_unique<RecordingJetDatabase>(log);
  }
  mutable std::vector<std::string> log;
};

TEST(LegacyJetDialect, AJetDatabaseGetsTheEnginesOwnStatements) {
  testing::TestPrefix prefix;
  prefix.WriteFile("Zenvo2006/DekSetUp.ini", Gbk("[库]\nSource=定额库\\a.mdb\n"));
  // A file has to exist at the listed path, or the installation's database would be passed over as
  // missing.
  prefix.WriteFile("Zenvo2006/定额库/a.mdb", std::string("\0\1\0\0Standard Jet DB\0", 20));
  // Makes the pkg folder exist, so the package can be written into it.
  prefix.WriteFile("pkg/.keep", "");
  testing::WritePricePackage(
      prefix.GetMachine(), "C:\\pkg\\prices.xxj",
      "Year,ZMBH,DekID,ZMMC,GG,DW,LX,DEDJ,Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec\n"
      "2019,A01,102013,钢,,t,2,4000,5.5,,,,,,,,,,,\n",
      102013, DayNumber(2019, 1, 1), DayNumber(2019, 2, 1));
  testing::RecordingUserInterface ui;
  testing::RecordingStatus status;
  RecordingJetEngine engine;
  TLegacyDatabaseImport dm(prefix.GetMachine(), &ui, status, engine);
  // The period from January to February 2019 gives the temporary table and the yearly statements
  // their JAN and FEB columns.
  dm.Settings.StartDate = DayNumber(2019, 1, 1);
  dm.Settings.EndDate = DayNumber(2019, 2, 1);
  dm.Settings.PackageLibraryId = 102013;
  TLoadedPackage package(prefix.GetMachine(), "C:\\pkg\\prices.xxj");
  ReportLines report;
  LibraryOutcomes outcomes;

  // A dry run first, then the run.
  dm.Settings.DryRun = true;
  EXPECT_TRUE(
      dm.ImportIntoLegacyInstall(package, "C:\\Zenvo2006\\", report, "Zenvo2006", outcomes));
  // The dry run's log is copied before it is cleared, so the two logs can be compared on their
  // own.
  const std::vector<std::string> dryLog = engine.log;
  engine.log.clear();
  dm.Settings.DryRun = false;
  EXPECT_TRUE(
      dm.ImportIntoLegacyInstall(package, "C:\\Zenvo2006\\", report, "Zenvo2006", outcomes));

  // The temporary table is rebuilt: it is dropped, then created empty by SELECT ... INTO with 1=0,
  // then takes one append per package row. The empty GG shows as "text" followed by nothing.
  const std::string fill[] = {
      "drop table TIMPXXJTMP",
      "SELECT a.ZMBH,a.ZMMC,a.GG,a.DW,a.LX,0.0001 as DEDJ, b.YEAR,[JAN],[FEB] into TIMPXXJTMP "
      "from tgljzm a,txxj b where a.id=b.id and 1=0",
      "append to TIMPXXJTMP: ZMBH=text A01 ZMMC=text 钢 GG=text  DW=text t LX=int 2 "
      "DEDJ=real 4000.000000 YEAR=int 2019 JAN=real 5.500000 FEB=null",
  };
  const std::string months =
      "j.[JAN],j.[FEB],j.[MAR],j.[APR],j.[MAY],j.[JUN],j.[JUL],j.[AUG],j.[SEP],j.[OCT],j.[NOV],"
      "j.[DEC]";
  // Before anything is written, the period's years are saved into TIMPXXJOLD, so that changed
  // prices can be counted against them.
  const std::string keep =
      "SELECT j.id,j.year," + months +
      " INTO TIMPXXJOLD FROM txxj AS j WHERE j.year>=2019 and j.year<=2019";
  // For each year, one statement updates the months that are present and non-zero, and another
  // inserts a row for each material that lacks one.
  const std::string years[] = {
      "UPDATE (txxj AS j INNER JOIN tgljzm AS g ON j.id=g.id) INNER JOIN TIMPXXJTMP AS t ON "
      "(g.zmbh=t.zmbh and t.year=2019) SET j.[JAN]=iif(t.[JAN] is null or t.[JAN]=0,j.[JAN],"
      "t.[JAN]),j.[FEB]=iif(t.[FEB] is null or t.[FEB]=0,j.[FEB],t.[FEB]) WHERE j.year=2019",
      "INSERT INTO TXXJ([id],[year] ,[JAN],[FEB]) select g.id,2019 ,iif(t.[JAN] is null,0,"
      "t.[JAN]),iif(t.[FEB] is null,0,t.[FEB]) from (tgljzm g inner join TIMPXXJTMP t on "
      "(g.zmbh=t.ZMBH and t.year=2019)) left join (select * from txxj where year=2019) j on "
      "g.id=j.id where isnull(j.id)",
  };
  // The dry run counts what the import changes and rolls it back.
  std::vector<std::string> expected = {
      "open Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Zenvo2006\\定额库\\a.mdb;Persist "
      "Security Info=False;Jet OLEDB:Database Password=松柏竹梅兰菊",
      "select DekID from TVersion",
      "begin",
  };
  expected.insert(expected.end(), std::begin(fill), std::end(fill));
  expected.insert(expected.end(), {"drop table TIMPXXJOLD", keep});
  expected.insert(expected.end(), std::begin(years), std::end(years));
  // For each month of the period, this counts the rows whose old and new price differ, including a
  // change to or from null. It sets the column to its own value, so only the affected-row count
  // matters.
  for (const char* m : {"[JAN]", "[FEB]"}) {
    const std::string o = std::string("o.") + m;
    const std::string j = std::string("j.") + m;
    expected.push_back(
        "UPDATE TIMPXXJOLD AS o INNER JOIN txxj AS j ON (o.id=j.id and o.year=j.year) SET " + o +
        "=" + o + " WHERE (" + o + "<>" + j + " or (isnull(" + o + ") and not isnull(" + j +
        ")) or (isnull(" + j + ") and not isnull(" + o + ")))");
  }
  // TIMPXXJNEW holds the rows missing from the snapshot. The updates over all twelve months count
  // their non-zero prices.
  expected.push_back("drop table TIMPXXJNEW");
  expected.push_back("SELECT j.id,j.year," + months +
                     " INTO TIMPXXJNEW FROM txxj AS j LEFT JOIN TIMPXXJOLD AS o ON (j.id=o.id "
                     "and j.year=o.year) WHERE isnull(o.id) and j.year>=2019 and j.year<=2019");
  for (const char* m : {"[JAN]", "[FEB]", "[MAR]", "[APR]", "[MAY]", "[JUN]", "[JUL]", "[AUG]",
                        "[SEP]", "[OCT]", "[NOV]", "[DEC]"}) {
    const std::string n = std::string("n.") + m;
    expected.push_back("UPDATE TIMPXXJNEW AS n SET " + n + "=" + n + " WHERE " + n + "<>0");
  }
  expected.push_back("rollback");
  EXPECT_EQ(dryLog, expected);
  // The run stops counting once it knows the import changes something (a
  // new row here), rolls back, and imports again to commit.
  expected.resize(3 + std::size(fill) + 2 + std::size(years));
  expected.insert(expected.end(), {"rollback", "begin"});
  expected.insert(expected.end(), std::begin(fill), std::end(fill));
  expected.insert(expected.end(), std::begin(years), std::end(years));
  expected.push_back("commit");
  EXPECT_EQ(engine.log, expected);
  EXPECT_EQ(report.back(), "   a.mdb");
  // The outcomes were not cleared between the calls, so the dry run's outcome comes first and the
  // run's second.
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].result, LibraryOutcome::Result::Written);
  EXPECT_EQ(outcomes[1].result, LibraryOutcome::Result::Written);
}

}  // namespace
}  // namespace xxj
