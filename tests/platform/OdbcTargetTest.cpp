/*
 * Checks OdbcTargetOf, which takes the Data Source and password from a Jet OLE DB connection
 * string in GBK. It then chooses the ODBC driver, the dialect and a UTF-8 connection string by the
 * first bytes of the file, not by its name.
 */
#include "platform/odbc/OdbcTarget.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/base/TextEncoding.h"
#include "testutil/SqliteFile.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;

// Builds the GBK connection string in the form the legacy program passes it, with the password
// converted by Gbk.
std::string JetConnection(const std::string& path) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path +
         ";Persist Security Info=False;Jet OLEDB:Database Password=" + Gbk("松柏竹梅兰菊");
}

// A 2006 installation's databases are Jet files: they go to the Access
// driver with the password, and the engine's statements stay Jet. A SQLite
// file goes to the SQLite driver by a URI the driver manager cannot garble.
TEST(OdbcTarget, TheFilesContentChoosesTheDriverAndTheDialect) {
  testing::TestPrefix prefix;
  const std::string jetHead("\0\1\0\0Standard Jet DB\0", 20);
  prefix.WriteFile("库/jet.mdb", jetHead + std::string(2048, '\0'));
  prefix.WriteFile("库/a}b.mdb", jetHead);
  prefix.WriteFile("库/short.mdb", "SQLite");
  testing::CreateLegacyDatabase(prefix.DriveC() / testing::Utf8Path("库/定额 1.mdb"), 102013);
  const std::string prefixFolder = prefix.WinePrefixFolder();
  // The expected SQLite URIs contain the prefix folder unencoded, which holds only if the folder
  // has no character a URI would percent-encode.
  ASSERT_EQ(prefixFolder.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                           "0123456789/-._~"),
            std::string::npos)
      << "the expected URIs below take the test's folder as it is";

  // A '}' in the path puts the Dbq value in braces, with the '}' doubled. ReadOnly access adds
  // ReadOnly=1 for Access and mode=ro for SQLite. A file holding only the bytes "SQLite" still
  // counts as Jet. The SQLite path is the Unix path under dosdevices, with its non-ASCII bytes,
  // colon and space percent-encoded.
  const struct {
    std::string path;
    SqlAccess access;
    SqlDialect dialect;
    std::string connection;  // UTF-8
  } cases[] = {
      {Gbk("C:\\库\\jet.mdb"), SqlAccess::ReadWrite, SqlDialect::Jet,
       "Driver={Microsoft Access Driver (*.mdb)};Dbq=C:\\库\\jet.mdb;Pwd=松柏竹梅兰菊;"},
      {Gbk("C:\\库\\a}b.mdb"), SqlAccess::ReadOnly, SqlDialect::Jet,
       "Driver={Microsoft Access Driver (*.mdb)};Dbq={C:\\库\\a}}b.mdb};Pwd=松柏竹梅兰菊;"
       "ReadOnly=1;"},
      {Gbk("C:\\库\\short.mdb"), SqlAccess::ReadWrite, SqlDialect::Jet,
       "Driver={Microsoft Access Driver (*.mdb)};Dbq=C:\\库\\short.mdb;Pwd=松柏竹梅兰菊;"},
      {Gbk("C:\\库\\定额 1.mdb"), SqlAccess::ReadWrite, SqlDialect::Sqlite,
       "Driver={SQLite3};Database=file://" + prefixFolder +
           "/dosdevices/c%3A/%E5%BA%93/%E5%AE%9A%E9%A2%9D%201.mdb?mode=rw;NoCreat=1;Timeout=1000;"},
      {Gbk("C:\\库\\定额 1.mdb"), SqlAccess::ReadOnly, SqlDialect::Sqlite,
       "Driver={SQLite3};Database=file://" + prefixFolder +
           "/dosdevices/c%3A/%E5%BA%93/%E5%AE%9A%E9%A2%9D%201.mdb?mode=ro;NoCreat=1;Timeout=1000;"},
  };
  for (const auto& c : cases) {
    const OdbcTarget target = OdbcTargetOf(prefix.GetMachine(), JetConnection(c.path), c.access);
    EXPECT_EQ(target.dialect, c.dialect) << Utf8FromGbk(c.path);
    EXPECT_EQ(target.connectionString, c.connection);
  }
}

}  // namespace
}  // namespace xxj
