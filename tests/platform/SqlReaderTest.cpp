/*
 * Checks SqlReader over each engine from LegacySqlEngines. It opens a database named by a Jet
 * connection string, reports its dialect and returns rows of cells holding a number, text or a
 * null flag, leaving the file unchanged. Its errors name both the file and the statement.
 */
#include "platform/SqlReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/base/TextEncoding.h"
#include "testutil/ErrorText.h"
#include "testutil/SqlEngines.h"
#include "testutil/SqliteFile.h"
#include "testutil/TempFolder.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;

// The tools read a legacy database through either engine alike, and leave
// it as it was.
class SqlReading : public ::testing::TestWithParam<testing::NamedSqlEngine> {
 protected:
  // Each test's databases go in one folder under drive C; its name is UTF-8 on disk and GBK in the
  // Windows paths of the connection strings.
  SqlReading() { fs::create_directories(prefix.DriveC() / testing::Utf8Path("库")); }

  static std::string Connection(const std::string& utf8Path) {
    return Gbk("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + utf8Path +
               ";Jet OLEDB:Database Password=松柏竹梅兰菊");
  }

  testing::TestPrefix prefix;
};

TEST_P(SqlReading, RowsHoldNumbersTextAndNull) {
  const fs::path file = prefix.DriveC() / testing::Utf8Path("库") / "a.mdb";
  testing::RunSql(file,
                  "CREATE TABLE T (id INTEGER, price REAL, code TEXT);"
                  "INSERT INTO T VALUES (1, 12.5, 'A01'), (2, NULL, NULL)");
  // Inserted on its own through Gbk, so the text is stored as GBK bytes and must come back exactly
  // so.
  testing::RunSql(file, Gbk("INSERT INTO T VALUES (3, 0, '螺纹钢') "));
  const std::string before = testing::TempFolder::ReadFile(file);

  SqlReader reader(prefix.GetMachine(), Connection("C:\\库\\a.mdb"), *GetParam().engine);

  EXPECT_EQ(reader.Dialect(), SqlDialect::Sqlite);
  const auto rows = reader.Rows("SELECT id, price, code FROM T ORDER BY id");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0].number, 1.0);
  EXPECT_EQ(rows[0][1].number, 12.5);
  EXPECT_EQ(rows[0][2].text, "A01");
  EXPECT_TRUE(rows[1][1].null);
  // A null cell's number is zero, so code that reads only number sees 0.
  EXPECT_FALSE(rows[1][1].number);
  EXPECT_TRUE(rows[1][2].null);
  EXPECT_EQ(rows[2][1].number, 0.0);
  EXPECT_EQ(rows[2][2].text, Gbk("螺纹钢"));
  EXPECT_EQ(testing::TempFolder::ReadFile(file), before);

  const std::string error = testing::ErrorOf([&] { reader.Rows("SELECT nothing FROM T"); });
  EXPECT_NE(error.find(Gbk("C:\\库\\a.mdb")), std::string::npos) << error;
  EXPECT_NE(error.find("SELECT nothing FROM T"), std::string::npos) << error;
}

// Neither a missing file nor a file that is not a database opens. Each error names the path as
// given, and the missing file must not be created by the attempt.
TEST_P(SqlReading, RefusesWhatIsNoDatabaseByName) {
  std::ofstream(prefix.DriveC() / testing::Utf8Path("库") / "text.mdb")
      << "no database at all, just some words";
  for (const char* name : {"C:\\库\\missing.mdb", "C:\\库\\text.mdb"}) {
    const std::string error = testing::ErrorOf(
        [&] { SqlReader(prefix.GetMachine(), Connection(name), *GetParam().engine); });
    EXPECT_NE(error.find(Gbk(name)), std::string::npos) << Utf8FromGbk(error);
  }
  EXPECT_FALSE(fs::exists(prefix.DriveC() / testing::Utf8Path("库") / "missing.mdb"));
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlReading, ::testing::ValuesIn(testing::LegacySqlEngines()),
                         testing::SqlEngineName);

}  // namespace
}  // namespace xxj
