/*
 * Checks the data layer used for the legacy databases. ConnectionStringValue parses connection
 * strings, and SqlConnection, SqlQuery and SqlCursor are run against SQLite files under the test
 * prefix's C: drive. Each parameterised case runs once for every engine from LegacySqlEngines,
 * with a fresh prefix, a db folder and a connection bound to that prefix's machine and the case's
 * engine. A test builds its file with the testutil SQLite helpers, opens it through a connection
 * string naming its C: path, acts through the connection, and reads the file back with QuerySql to
 * see what actually reached the disk.
 */
#include "platform/DataAccess.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "testutil/ErrorText.h"
#include "testutil/SqlEngines.h"
#include "testutil/SqliteFile.h"
#include "testutil/TempFolder.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::ErrorOf;
using testing::QuerySql;
using testing::RunSql;

// Names match without case, and spaces around names and values are dropped. A value in single or
// double quotes loses its quotes and may hold a semicolon. An absent name or an empty string
// yields an empty value.
TEST(ConnectionString, NamedValuesWithoutCaseAndQuotes) {
  const std::string jet =
      "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\a b\\k.mdb;Persist Security Info=False;"
      "Jet OLEDB:Database Password=x";
  const struct {
    std::string text;
    const char* name;
    const char* value;
  } cases[] = {
      {jet, "Data Source", "C:\\a b\\k.mdb"},
      {jet, "data source", "C:\\a b\\k.mdb"},
      {jet, "Jet OLEDB:Database Password", "x"},
      {jet, "User ID", ""},
      {" Data Source = 'C:\\x;y.db' ;Mode=Share", "Data Source", "C:\\x;y.db"},
      {"Data Source=\"C:\\q.db\"", "Data Source", "C:\\q.db"},
      {"", "Data Source", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ConnectionStringValue(c.text, c.name), c.value) << c.text;
}

// Every case runs through each engine that reaches legacy databases.
class DataAccess : public ::testing::TestWithParam<testing::NamedSqlEngine> {
 protected:
  // Every connection string names a file under C:\db, so the folder must exist before any test
  // creates or opens a database there.
  DataAccess() { fs::create_directories(prefix.DriveC() / "db"); }

  // A connection to C:\db\<name>.
  void Connect(const std::string& name) {
    // Only the file name varies; the password part is the same for every test, so a failure cannot
    // come from a mismatched password between tests.
    cnn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\db\\" + name +
                            ";Jet OLEDB:Database Password=p");
  }
  // The host path of the same file that Connect names, so tests can create, change or inspect it
  // without going through the connection.
  fs::path File(const std::string& name) const { return prefix.DriveC() / "db" / name; }

  // Declared before cnn on purpose: members initialise in declaration order, and cnn takes
  // prefix.GetMachine(), so swapping the two lines would bind the connection to an unbuilt prefix.
  testing::TestPrefix prefix;
  SqlConnection cnn{prefix.GetMachine(), *GetParam().engine};
};

// Three kinds of unusable file: absent, not a database, and a valid database without write
// permission. Each must fail to open with an error naming the C: path, leave the connection
// disconnected, and neither create nor alter the file.
TEST_P(DataAccess, OpenRefusesWhatIsNoWritableDatabaseAndCreatesNothing) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"missing.mdb", [](const fs::path&) {}},
      {"text.mdb",
       [](const fs::path& f) { std::ofstream(f) << "Standard Jet DB, not a SQLite file at all"; }},
      {"readonly.mdb",
       [](const fs::path& f) {
         // A real database is made first so the only thing wrong with it is the missing write bits
         // removed on the next line.
         testing::CreateLegacyDatabase(f, 1);
         fs::permissions(f,
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       }},
  };
  for (const auto& c : cases) {
    const fs::path file = File(c.name);
    c.make(file);
    const bool existed = fs::exists(file);
    // The bytes before Open are kept so the check after it can prove that a failed open wrote
    // nothing.
    const std::string before = existed ? testing::TempFolder::ReadFile(file) : "";
    Connect(c.name);
    const std::string error = ErrorOf([&] { cnn.Open(); });
    EXPECT_NE(error.find("C:\\db\\" + std::string(c.name)), std::string::npos) << error;
    EXPECT_FALSE(cnn.Connected());
    EXPECT_EQ(fs::exists(file), existed) << c.name;
    if (existed) {
      EXPECT_EQ(testing::TempFolder::ReadFile(file), before) << c.name;
    }
  }
}

TEST_P(DataAccess, OpenFailsWhileAnotherProgramHoldsTheDatabase) {
  testing::CreateLegacyDatabase(File("busy.mdb"), 1);
  sqlite3* other = nullptr;
  // sqlite3_open takes a UTF-8 path, so the u8string bytes are passed as char.
  ASSERT_EQ(
      sqlite3_open(reinterpret_cast<const char*>(File("busy.mdb").u8string().c_str()), &other),
      SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, and the uncommitted insert keeps it held while
  // the connection under test tries to open the file.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO TVersion VALUES (2)", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  Connect("busy.mdb");
  const std::string error = ErrorOf([&] { cnn.Open(); });
  EXPECT_NE(error.find("busy.mdb"), std::string::npos) << error;
  // The SQLite library's reason in the user's words; the ODBC driver's own.
  EXPECT_TRUE(error.find(Gbk("正被其他程序使用")) != std::string::npos ||
              error.find("locked") != std::string::npos)
      << Utf8FromGbk(error);
  // Rolling back and closing releases the lock; the Open that follows then succeeds, which shows
  // that the earlier failure came from the lock alone.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  cnn.Open();  // free again
  EXPECT_TRUE(cnn.Connected());
}

// The file exists as Lib.MDB while the connection names lib.mdb. Reading DekID 1 proves that the
// existing file was opened rather than a new empty one created under the lower-case name.
TEST_P(DataAccess, PathsMatchWithoutCaseAsThePlatformDoes) {
  testing::CreateLegacyDatabase(File("Lib.MDB"), 1);
  Connect("lib.mdb");
  cnn.Open();
  SqlQuery query;
  query.Open(cnn, "select DekID from TVersion");
  EXPECT_EQ(query.FirstFieldAsInteger(), 1);
}

TEST_P(DataAccess, StatementsAndQueries) {
  testing::CreateLegacyDatabase(File("a.mdb"), 102013);
  RunSql(File("a.mdb"), "INSERT INTO TXXJ (id, year) VALUES (1, 2019), (2, 2019), (3, 2020)");
  Connect("a.mdb");
  cnn.Open();
  // Execute returns the affected row count: two rows have year 2019. JAN ends as 2.0 in both, so
  // isnull(JAN) was false there, and row 3 (year 2020) keeps its 0.0.
  EXPECT_EQ(cnn.Execute("UPDATE txxj SET [JAN]=iif(isnull(JAN),1,2) WHERE year=2019"), 2);
  EXPECT_EQ(QuerySql(File("a.mdb"), "SELECT id, JAN FROM TXXJ ORDER BY id"),
            "1|2.0\n2|2.0\n3|0.0\n");

  const std::string statement = "UPDATE TNOTHERE SET JAN=1";
  // A failing statement's error must carry both the database's C: path and the statement text.
  const std::string error = ErrorOf([&] { cnn.Execute(statement); });
  EXPECT_NE(error.find("C:\\db\\a.mdb"), std::string::npos) << error;
  EXPECT_NE(error.find(statement), std::string::npos) << error;

  SqlQuery query;
  query.Open(cnn, "select DekID from TVersion");
  EXPECT_FALSE(query.Eof());
  EXPECT_EQ(query.FirstFieldAsInteger(), 102013);
  // With no row, Eof is true and FirstFieldAsInteger gives 0 rather than throwing.
  query.Open(cnn, "select DekID from TVersion where DekID=0");
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(query.FirstFieldAsInteger(), 0);
  EXPECT_THROW(query.Open(cnn, "select * from TMissing"), Exception);
}

// SetFieldText converts text by the column's declared type. "007" stays text with its zeros, "2"
// becomes integer 2, "12.5" becomes real, CURRENCY "3" is stored as integer and "-0.25" as real,
// and the untyped memo keeps text. An empty string and every unset field store NULL, while d still
// takes its default 7. Field names match without case ("CODE").
TEST_P(DataAccess, CursorStoresTextInTheColumnsTypes) {
  RunSql(File("c.mdb"),
         "CREATE TABLE T (code TEXT, n INTEGER, price REAL, amount CURRENCY, memo, "
         "d REAL DEFAULT 7)");
  Connect("c.mdb");
  cnn.Open();
  SqlCursor cursor;
  cursor.Open(cnn, "Select * from T");
  EXPECT_EQ(cursor.FieldNames(),
            (std::vector<std::string>{"code", "n", "price", "amount", "memo", "d"}));
  cursor.Append();
  cursor.SetFieldText("CODE", "007");
  cursor.SetFieldText("n", "2");
  cursor.SetFieldText("price", "12.5");
  cursor.SetFieldText("amount", "3");
  cursor.SetFieldText("memo", "12.5");
  cursor.Post();
  cursor.Append();
  cursor.SetFieldText("price", "");
  cursor.SetFieldText("amount", "-0.25");
  cursor.Post();
  EXPECT_EQ(QuerySql(File("c.mdb"),
                     "SELECT typeof(code), code, typeof(n), n, typeof(price), price, "
                     "typeof(amount), amount, typeof(memo), d FROM T"),
            "text|007|integer|2|real|12.5|integer|3|text|7.0\n"
            "null|NULL|null|NULL|null|NULL|real|-0.25|null|7.0\n");

  cursor.Append();
  // A comma decimal is rejected with an error naming both the field and the text given.
  const std::string error = ErrorOf([&] { cursor.SetFieldText("price", "12,5"); });
  EXPECT_NE(error.find("price"), std::string::npos) << error;
  EXPECT_NE(error.find("12,5"), std::string::npos) << error;
  EXPECT_THROW(cursor.FieldIndex("nothere"), Exception);
  // With an unposted row still appended, opening the cursor again throws.
  EXPECT_THROW(cursor.Open(cnn, "Select code from T"), Exception);
}

// Jet matched "a01" with "A01"; the SQLite file must too, whatever
// collation its code column was declared with.
TEST_P(DataAccess, JoinsCompareCodesWithoutCase) {
  // zmbh is declared with binary collation, and T's codes are written in the other case ("a01"
  // against "A01", "B02" against "b02").
  RunSql(File("k.mdb"),
         "CREATE TABLE TGLJZM (id INTEGER PRIMARY KEY, zmbh TEXT COLLATE BINARY);"
         "CREATE TABLE TXXJ (id INTEGER, year INTEGER, JAN REAL DEFAULT 0);"
         "INSERT INTO TGLJZM VALUES (1, 'A01'), (2, 'b02');"
         "INSERT INTO TXXJ (id, year) VALUES (1, 2019);");
  Connect("k.mdb");
  cnn.Open();
  // The false WHERE makes an empty table T with the columns ZMBH and XXDJ, ready for the cursor to
  // fill.
  cnn.Execute("SELECT ZMBH,0.0001 AS XXDJ into T from tgljzm where 1=0");
  SqlCursor cursor;
  cursor.Open(cnn, "select * from T");
  for (const char* code : {"a01", "B02"}) {
    cursor.Append();
    cursor.SetFieldText("ZMBH", code);
    cursor.SetFieldText("XXDJ", "5");
    cursor.Post();
  }
  // Only TXXJ id 1 exists, and its code A01 matches T's a01 without case, so exactly one row gets
  // JAN=5.
  EXPECT_EQ(cnn.Execute("UPDATE (txxj AS j INNER JOIN tgljzm AS g ON j.id=g.id) INNER JOIN T AS t "
                        "ON (g.zmbh=t.zmbh) SET j.[JAN]=t.xxdj WHERE j.year=2019"),
            1);
  // Both codes match T, but id 1 already has a 2019 row, so the left join leaves j.id null only
  // for id 2 and one row is inserted.
  EXPECT_EQ(cnn.Execute("INSERT INTO TXXJ([id],[year],[JAN]) select g.id,2019,t.XXDJ from "
                        "(tgljzm g inner join T t on (g.zmbh=t.ZMBH)) left join (select * from "
                        "txxj where year=2019) j on g.id=j.id where isnull(j.id)"),
            1);
  EXPECT_EQ(QuerySql(File("k.mdb"), "SELECT id, year, JAN FROM TXXJ ORDER BY id"),
            "1|2019|5.0\n2|2019|5.0\n");
}

TEST_P(DataAccess, TransactionUndoesEverythingUntilCommitted) {
  testing::CreateLegacyDatabase(File("t.mdb"), 1);
  Connect("t.mdb");
  cnn.Open();
  // The transaction covers both the table creation and the update; closing without Commit must
  // undo both.
  cnn.BeginTransaction();
  EXPECT_TRUE(cnn.InTransaction());
  cnn.Execute("SELECT ZMBH,0.0001 AS XXDJ into T from tgljzm where 1=0");
  cnn.Execute("UPDATE TVersion SET DekID=5");
  cnn.Close();  // as a crash would
  EXPECT_EQ(QuerySql(File("t.mdb"),
                     "SELECT DekID FROM TVersion; SELECT count(*) FROM "
                     "sqlite_master WHERE name='T'"),
            "1\n0\n");
  cnn.Open();
  cnn.BeginTransaction();
  cnn.Execute("UPDATE TVersion SET DekID=5");
  cnn.Commit();
  EXPECT_FALSE(cnn.InTransaction());
  EXPECT_EQ(QuerySql(File("t.mdb"), "SELECT DekID FROM TVersion"), "5\n");
}

// A run keeps a copy of each database before it imports: the copy is the
// database as it stands, and a file already at the target stays as it was.
TEST_P(DataAccess, BackupCopiesTheOpenDatabaseIntoANewFileOnly) {
  // The backup must reflect changes made through the open connection, such as FEB=3, not just the
  // file as it was before.
  testing::CreateLegacyDatabase(File("b.mdb"), 102013);
  RunSql(File("b.mdb"), "INSERT INTO TXXJ (id, year, JAN) VALUES (1, 2019, 12.5)");
  Connect("b.mdb");
  cnn.Open();
  cnn.Execute("UPDATE TXXJ SET FEB=3 WHERE id=1");
  cnn.BackupTo("C:\\db\\kept.mdb");
  EXPECT_EQ(
      QuerySql(File("kept.mdb"), "SELECT id, year, JAN, FEB FROM TXXJ; SELECT DekID FROM TVersion"),
      "1|2019|12.5|3.0\n102013\n");

  std::ofstream(File("taken.mdb")) << "someone else's";
  // When the target exists, BackupTo fails with an error naming both source and target, and the
  // existing file keeps its bytes.
  const std::string error = ErrorOf([&] { cnn.BackupTo("C:\\db\\taken.mdb"); });
  EXPECT_NE(error.find("C:\\db\\b.mdb"), std::string::npos) << error;
  EXPECT_NE(error.find("C:\\db\\taken.mdb"), std::string::npos) << error;
  EXPECT_EQ(testing::TempFolder::ReadFile(File("taken.mdb")), "someone else's");
}

// Each instance is named by its engine, so a failure shows which engine broke.
INSTANTIATE_TEST_SUITE_P(Engines, DataAccess, ::testing::ValuesIn(testing::LegacySqlEngines()),
                         testing::SqlEngineName);

}  // namespace
}  // namespace xxj
