// xxjpack create, list and extract, run as the user runs them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "package/Dataset.h"
#include "package/EntryCsv.h"
#include "package/uVelFile.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "testutil/TestPrefix.h"
#include "testutil/ToolRun.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;

// The four entries the import reads, in the form extract prints them, so the
// round trip can be compared byte for byte. They hold CJK text, commas,
// quotes and line breaks in cells, NULLs (empty cells) and empty texts (""),
// negative money with four decimals, and dates with and without a time.
const char* const kTgljzm =
    "DekID,ID,ZMBH,zmmc,zmmc_sx,gg,lx,zjh,dw,scbh,scxs,sftc,xssx,jlrq,fyfl,kzbz,lxbz,zjqxz,"
    "wasteRate,sclb,DEDJ,gyj,ysj,jsj,gsj,TZXS\n"
    "1,10,0101001,螺纹钢筋,LWGJ,\"HRB400, Φ12\",2,0,t,1,0,0,3,2019-12-04,1,0,0,,5,2,"
    "-4123.5678,0,0,0,0,1\n"
    "1,11,0101002,\"圆钢 \"\"Q235\"\"\",,\"\",2,,kg,,,,,2019-12-04 08:30:00,,,,\"多行\n说明\","
    ",,0.0001,,,,,\n";
// Two links, one to each TGLJZM row by its ID, 10 and 11.
const char* const kTgljlx = "LXID,ZMID\n1,10\n2,11\n";
const char* const kTglzmgc =
    "ID,ZMBH,ZMMC,GLLX,DW,GG,DEDJ,GLJFLs,DEKIDs,Sequence,ZJH,LatestXXJPhase,isDekZM,isJGKZM,"
    "YGZGLJFL,TZXS\n"
    "10,0101001,螺纹钢筋,2,t,HRB400,4123.5,\"1,2,3\",1,1,0,2019年12月,1,0,0,1\n";
// Two TXXJ rows for the same code in different years, with mostly empty month cells that read as
// NULL.
const char* const kTxxj =
    "Year,ZMBH,DekID,ZMMC,DW,LX,GG,DEDJ,ID,GLJFLs,Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,"
    "Dec,Jan_SH,Feb_SH,Mar_SH,Apr_SH,May_SH,Jun_SH,Jul_SH,Aug_SH,Sep_SH,Oct_SH,Nov_SH,Dec_SH,"
    "Yavg,TZXS\n"
    "2019,0101001,1,螺纹钢筋,t,2,HRB400,4123.5,10,1,,,,,,,,,,,,4200.25,,,,,,,,,,,,4190,"
    "4200,1\n"
    "2020,0101001,1,螺纹钢筋,t,2,HRB400,4123.5,10,1,4210.125,,,,,,,,,,,,-1,,,,,,,,,,,,,\n";

// Runs xxjpack in a scratch prefix. The fixture creates the work folder, writes the CSV inputs
// there, and keeps the last run's printed output for the assertions.
class PackageTool : public ::testing::Test {
 protected:
  // Writes in binary so the CSV's line breaks stay byte for byte, and returns the path for the
  // command line.
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  // The tool's exit code; what it printed goes to output.
  int Run(const std::vector<std::string>& args) {
    // Only the last run's output is kept; each call replaces it.
    const testing::ToolResult result = testing::RunTool("xxjpack", args);
    output = result.output;
    return result.exitCode;
  }
  std::vector<std::string> Create(const std::string& pkg) {
    // Arguments for a package with header values and the four import entries, each given as
    // ENTRY=path. Writing the four CSV files happens here as a side effect.
    return {"create",
            pkg,
            "--name",
            "深圳市2019年12月信息价",
            "--remark",
            "含税价,除税价",
            "--library-id",
            "102013",
            "--start",
            "2019-12",
            "--end",
            "2020-01",
            "TGLJZM=" + Write("zm.csv", kTgljzm),
            "TGLJLX=" + Write("lx.csv", kTgljlx),
            "TGLZMGC=" + Write("gc.csv", kTglzmgc),
            "TXXJ=" + Write("xxj.csv", kTxxj)};
  }

  testing::TestPrefix prefix;
  // folder is built from prefix, which works only because prefix is declared, and so constructed,
  // first.
  fs::path folder = prefix.Path() / "work";
  std::string output;
  PackageTool() { fs::create_directories(folder); }
};

TEST_F(PackageTool, PackageOfTheFourImportEntriesRoundTrips) {
  const std::string pkg = (folder / "prices.xxj").string();
  ASSERT_EQ(Run(Create(pkg)), 0) << output;

  TXxjFile file(prefix.GetMachine(), prefix.GetMachine().FromUnixPath(pkg), kOpenReadShared);
  EXPECT_EQ(file.Header().Name(), Gbk("深圳市2019年12月信息价"));
  EXPECT_EQ(file.Header().Remark(), Gbk("含税价,除税价"));
  EXPECT_EQ(file.QuotaLibraryId(), 102013);
  // --start 2019-12 becomes its first day, 43800, and --end 2020-01 becomes its first day, 31 days
  // later.
  EXPECT_EQ(file.StartDate(), 43800);  // 2019-12-01
  EXPECT_EQ(file.EndDate(), 43831);    // 2020-01-01
  const struct {
    const char* entry;
    const char* csv;
  } entries[] = {{"TGLJZM", kTgljzm}, {"TGLJLX", kTgljlx}, {"TGLZMGC", kTglzmgc}, {"TXXJ", kTxxj}};
  for (const auto& e : entries) {
    Dataset ds;
    ASSERT_TRUE(file.LoadEntry(e.entry, ds)) << e.entry;
    // Both the library's CSV and the tool's extract must give back the exact input, quotes and
    // NULLs included.
    EXPECT_EQ(CsvFromDataset(ds, false), e.csv) << e.entry;
    ASSERT_EQ(Run({"extract", pkg, e.entry}), 0);
    EXPECT_EQ(output, e.csv);
  }
  // Values as the import engines read them.
  Dataset zm;
  // A lower-case entry name: the lookup ignores case.
  file.LoadEntry("tgljzm", zm);
  zm.First();
  EXPECT_EQ(zm.FieldByName("zmmc").AsString(), Gbk("螺纹钢筋"));
  // Currency read as a float keeps all four decimals.
  EXPECT_DOUBLE_EQ(zm.FieldByName("DEDJ").AsFloat(), -4123.5678);
  EXPECT_EQ(zm.FieldByName("DEDJ").Kind(), FieldKind::Currency);
  // 2019-12-04 is day 43803, three days after 43800.
  EXPECT_EQ(zm.FieldByName("jlrq").AsInteger(), 43803);
  EXPECT_EQ(zm.FieldByName("gg").Size(), 255u);
  zm.Next();
  EXPECT_EQ(zm.FieldByName("zmmc").AsString(), Gbk("圆钢 \"Q235\""));
  // An empty cell is NULL, while the quoted empty "" in gg is an empty text.
  EXPECT_TRUE(zm.FieldByName("zmmc_sx").IsNull());
  EXPECT_FALSE(zm.FieldByName("gg").IsNull());
  EXPECT_TRUE(zm.FieldByName("zjh").IsNull());
  // The quoted line break survives into the value.
  EXPECT_EQ(zm.FieldByName("zjqxz").AsString(), Gbk("多行\n说明"));
  Dataset xxj;
  file.LoadEntry("TXXJ", xxj);
  EXPECT_EQ(xxj.FieldCount(), 36);
  EXPECT_EQ(xxj.FieldByName("Dec_SH").Kind(), FieldKind::Double);
  EXPECT_EQ(xxj.FieldByName("GLJFLs").Kind(), FieldKind::Memo);

  ASSERT_EQ(Run({"list", pkg}), 0);
  EXPECT_NE(output.find("深圳市2019年12月信息价"), std::string::npos);
  EXPECT_NE(output.find("2019-12 .. 2020-01"), std::string::npos);
  EXPECT_NE(output.find("TGLZMGC"), std::string::npos);
}

TEST_F(PackageTool, TypedExtractPacksAgainUnchanged) {
  const std::string csv =
      "Code:text(10),Price:cur,When:date,Note:memo,N:int\n"
      "A1,1.5,2020-02-29,\"x,y\",7\n,,,,\n";
  const std::string pkg = (folder / "other.xxj").string();
  // The entry is --stored, and extracting it with a lower-case name and --typed must reproduce the
  // file exactly.
  ASSERT_EQ(Run({"create", pkg, "--name", "n", "--library-id", "1", "--start", "2020-01", "--end",
                 "2020-12", "--stored", "OTHER=" + Write("o.csv", csv)}),
            0)
      << output;
  ASSERT_EQ(Run({"extract", pkg, "other", "--typed"}), 0);
  EXPECT_EQ(output, csv);
}

TEST_F(PackageTool, BadInputNamesTheProblemAndLeavesNothingBehind) {
  const std::string pkg = (folder / "bad.xxj").string();
  const struct {
    const char* csv;
    const char* message;
  } cases[] = {
      {"Year,ZMBH\n2019,\"open\n", "t.csv:2: a quoted cell is not closed"},
      {"Year,ZMBH\n2019,\"a\"b\n", "t.csv:2: text after a closing quote"},
      {"Year,Foo\n1,2\n", "column Foo is not a column of entry TXXJ"},
      {"Year,DEDJ\n2019,1.23456\n", "t.csv:2: column DEDJ: '1.23456' is not an amount"},
      {"Year,Jan\n2019,abc\n", "column Jan: 'abc' is not a number"},
      {"Year\n2019x\n", "column Year: '2019x' is not a 32-bit integer"},
      {"Year,DW\n2019,123456789012345678901234567890123456789012345678901\n",
       "the text has 51 characters, the column holds 50"},
      {"Year,DW\n2019\n", "t.csv:2: 1 cells where the header names 2 columns"},
      {"X:money\n1\n", "unknown type 'money'"},
  };
  // Each bad CSV must exit with 1 and print its message. Messages about a cell carry the file name
  // and line, t.csv:2.
  for (const auto& c : cases) {
    const std::string csvPath = Write("t.csv", c.csv);
    EXPECT_EQ(Run({"create", pkg, "--name", "n", "--library-id", "1", "--start", "2020-01", "--end",
                   "2020-01", "TXXJ=" + csvPath}),
              1)
        << c.csv;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
  }
  // A 50-character name is refused, and the message names the limit of 49.
  EXPECT_EQ(Run({"create", pkg, "--name", std::string(50, 'n'), "--library-id", "1", "--start",
                 "2020-01", "--end", "2020-01"}),
            1);
  EXPECT_NE(output.find("49"), std::string::npos) << output;
  // Creating a package in a folder that does not exist fails.
  EXPECT_EQ(Run({"create", (folder / "no/such.xxj").string(), "--name", "n", "--library-id", "1",
                 "--start", "2020-01", "--end", "2020-01"}),
            1);
  EXPECT_NE(output.find("does not exist"), std::string::npos) << output;
  // Usage errors exit with 2: create without its required options, extract without an entry, and
  // an unknown command.
  EXPECT_EQ(Run({"create", pkg, "--library-id", "1"}), 2);
  EXPECT_EQ(Run({"extract", pkg}), 2);
  EXPECT_EQ(Run({"frobnicate"}), 2);
  // Only the CSV files remain: no package, no partial file.
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(entry.path().extension(), ".csv") << entry.path();
}

// Whatever goes wrong with a file names it as the user gave it.
TEST_F(PackageTool, FailuresNameTheFileAsTheUserNamedIt) {
  const std::string missing = (folder / "none.xxj").string();
  // 600 bytes of text: longer than a 512-byte header, but not a package.
  const std::string text = Write("notes.txt", std::string(600, 'x'));
  // A header of the right version and kind, and nothing after it.
  const std::string shortFile = Write("short.xxj", std::string("\x06\x07\x58\x02", 4));
  for (const std::string& path : {missing, text, shortFile}) {
    // Each failure exits with 1 and names the path exactly as given.
    EXPECT_EQ(Run({"list", path}), 1) << path;
    EXPECT_NE(output.find(path), std::string::npos) << output;
    EXPECT_EQ(output.find("Z:\\"), std::string::npos) << output;
    // Nothing may be printed from a header that was never a package's.
    EXPECT_EQ(output.find("version"), std::string::npos)
        << "no header of a non-package: " << output;
  }
}

TEST(Csv, QuotesLineBreaksAndNulls) {
  // A leading UTF-8 byte order mark is dropped, CRLF ends a record just like LF, and quoted cells
  // may hold commas, quotes and line breaks.
  const auto records = ParseCsv(
      "\xEF\xBB\xBF"
      "a,\"b,c\",\"\"\r\n\"x\ny\",,\"q\"\"\"\n",
      "f.csv");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].cells, (std::vector<std::string>{"a", "b,c", ""}));
  // quoted tells an empty quoted cell "" apart from an empty unquoted one.
  EXPECT_EQ(records[0].quoted, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(records[1].cells, (std::vector<std::string>{"x\ny", "", "q\""}));
  EXPECT_EQ(records[1].line, 2);
  EXPECT_EQ(records[1].quoted[1], false);
}

}  // namespace
}  // namespace xxj
