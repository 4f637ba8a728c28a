// dektool against a file database written here. The tool is the executable
// built beside this test; a build without it skips the test.

#include <gtest/gtest.h>

#include <filesystem>

#include "filedb/MatrixData.h"
#include "filedb/VelDatabase.h"
#include "support/base/TextEncoding.h"
#include "testutil/TestPrefix.h"
#include "testutil/ToolRun.h"

namespace xxj {
namespace {

// Runs the dektool executable with the given arguments and returns its exit code and output.
testing::ToolResult RunDektool(const std::string& arguments) {
  return testing::RunTool("dektool", arguments);
}

TEST(Dektool, ShowsAndDumpsAFileDatabase) {
  testing::TestPrefix prefix;
  {
    // Written inside a scope so the database is closed before the tool reads it.
    TFileDB db(prefix.GetMachine(), "C:\\lib.Dek");
    db.SetIdent("Dek");
    TMatrix matrix;
    matrix.AddColumn<TMIntColumn>("ID");
    matrix.AddColumn<TMFloatColumn>("XXDJ");
    matrix.AddColumn<TMStringColumn>("ZMMC");
    matrix.AddColumn<TMBlobColumn>("DATA");
    matrix.Append();
    matrix.Columns(0).SetAsInteger(7);
    // 0.1+0.2 is not exactly 0.3; the dump prints 0.30000000000000004, enough digits to round-trip
    // the double.
    matrix.Columns(1).SetAsFloat(0.1 + 0.2);
    // The comma makes the dump quote this field.
    matrix.Columns(2).SetAsString(Gbk("水泥, 袋装"));
    // Blob bytes are dumped as lowercase hex after 0x.
    matrix.Columns(3).SetValue(Variant("\x01\xAB"));
    db.WriteTable(Gbk("TXXJ"), matrix);
    TMatrix empty;
    empty.AddColumn<TMIntColumn>("N");
    db.WriteTable("TEMPTY", empty);
  }
  const std::string file = (prefix.DriveC() / "lib.Dek").string();

  const testing::ToolResult info = RunDektool("info " + file);
  EXPECT_EQ(info.exitCode, 0) << info.output;
  for (const char* expected :
       {"Velmora Database V2.0", "Ident:        Dek", "Tables:       2", "TXXJ", "TEMPTY"})
    EXPECT_NE(info.output.find(expected), std::string::npos) << expected << "\n" << info.output;

  // Asked for as txxj, the table TXXJ is still found.
  const testing::ToolResult dump = RunDektool("dump " + file + " txxj");
  EXPECT_EQ(dump.exitCode, 0) << dump.output;
  EXPECT_EQ(dump.output,
            "ID:Integer,XXDJ:Float,ZMMC:String,DATA:Blob\n"
            "7,0.30000000000000004,\"水泥, 袋装\",0x01ab\n");

  // A missing table or file exits with 1, help with 0 and no arguments with 2; info on a missing
  // file must not create it.
  EXPECT_EQ(RunDektool("dump " + file + " TNONE").exitCode, 1);
  EXPECT_EQ(RunDektool("info " + (prefix.DriveC() / "missing.Dek").string()).exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(prefix.DriveC() / "missing.Dek"));  // never created
  EXPECT_EQ(RunDektool("--help").exitCode, 0);
  EXPECT_EQ(RunDektool("").exitCode, 2);
}

}  // namespace
}  // namespace xxj
