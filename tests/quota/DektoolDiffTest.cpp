// dektool diff: the prices an import changed, between a copy of a library
// taken before it and the library after it, for quota libraries and legacy
// databases alike, with diff's exit status.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quota/ProjectTestSupport.h"
#include "support/base/TextEncoding.h"
#include "testutil/SqliteFile.h"
#include "testutil/TempFolder.h"
#include "testutil/TestPrefix.h"
#include "testutil/ToolRun.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::Item;
using testing::LibraryBuilder;
using testing::PriceRow;
using testing::RunTool;

// The diff command with OLD first and NEW second.
std::vector<std::string> Args(const fs::path& a, const fs::path& b) {
  return {"diff", a.string(), b.string()};
}

TEST(DektoolDiff, ListsChangedPricesAndRowsAddedAndRemoved) {
  testing::TestPrefix prefix;
  // PriceRow keeps JAN / 12 as the yearly average.
  LibraryBuilder()
      .Add("TGLJZM", Item(1, Gbk("水泥01")))
      .Add("TGLJZM", Item(2, "B2"))
      .Add("TXXJ", PriceRow(1, 2023, 12))
      .Add("TXXJ", PriceRow(1, 2024, 12))
      .Add("TXXJ", PriceRow(2, 2024, 60))
      .Write(prefix.GetMachine(), "C:\\old.Dek");
  // Against the old library: item 1's 2024 JAN goes from 12 to 24, item 2's 2024 row is dropped,
  // and item 1 gains a 2025 row of 36.
  LibraryBuilder()
      .Add("TGLJZM", Item(1, Gbk("水泥01")))
      .Add("TGLJZM", Item(2, "B2"))
      .Add("TXXJ", PriceRow(1, 2023, 12))
      .Add("TXXJ", PriceRow(1, 2024, 24))
      .Add("TXXJ", PriceRow(1, 2025, 36))
      .Write(prefix.GetMachine(), "C:\\new.Dek");
  const fs::path old = prefix.DriveC() / "old.Dek";
  const fs::path now = prefix.DriveC() / "new.Dek";

  // Exit status 1 means differences were found.
  const testing::ToolResult diff = RunTool("dektool", Args(old, now));
  EXPECT_EQ(diff.exitCode, 1) << diff.output;
  // The averages follow from JAN / 12: 60 gives 5, 12 gives 1 and 24 gives 2, and 36 gives 3.
  EXPECT_EQ(diff.output,
            "- B2 2024 JAN=60 YAVG=5\n"
            "~ 水泥01 2024 JAN 12 24\n"
            "~ 水泥01 2024 YAVG 1 2\n"
            "+ 水泥01 2025 JAN=36 YAVG=3\n");

  // Comparing a library with itself gives exit status 0 and no output.
  const testing::ToolResult same = RunTool("dektool", Args(old, old));
  EXPECT_EQ(same.exitCode, 0) << same.output;
  EXPECT_EQ(same.output, "");
}

// Two legacy databases get the same rows by SQL, and then only the new one is changed.
TEST(DektoolDiff, ComparesLegacyDatabasesTheSameWay) {
  testing::TestPrefix prefix;
  const fs::path old = prefix.DriveC() / "old.mdb";
  const fs::path now = prefix.DriveC() / "new.mdb";
  for (const fs::path& file : {old, now}) {
    testing::CreateLegacyDatabase(file, 102003);
    testing::RunSql(file,
                    "INSERT INTO TGLJZM (id, zmbh) VALUES (1, 'A01');"
                    "INSERT INTO TXXJ (id, year, SEP, OCT) VALUES (1, 2026, 12.5, 13)");
  }
  // SEP set to NULL is shown as empty, and OCT changes from 13 to 14.
  testing::RunSql(now, "UPDATE TXXJ SET SEP = NULL, OCT = 14");

  const testing::ToolResult diff = RunTool("dektool", Args(old, now));
  EXPECT_EQ(diff.exitCode, 1) << diff.output;
  EXPECT_EQ(diff.output, "~ A01 2026 SEP 12.5 empty\n~ A01 2026 OCT 13 14\n");
}

// Every run that cannot compare exits with 2 and says why.
TEST(DektoolDiff, TroubleIsExitStatus2) {
  testing::TestPrefix prefix;
  LibraryBuilder().Add("TXXJ", PriceRow(1, 2024, 1)).Write(prefix.GetMachine(), "C:\\a.Dek");
  const fs::path library = prefix.DriveC() / "a.Dek";
  const fs::path legacy = prefix.DriveC() / "a.mdb";
  testing::CreateLegacyDatabase(legacy, 1);
  const fs::path text = prefix.DriveC() / "text.Dek";
  prefix.WriteFile("text.Dek", "not a library");
  // The cases are a missing NEW file, a library paired with a legacy database, a text file posing
  // as a library, and no NEW argument.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {Args(library, prefix.DriveC() / "none.Dek"), "none.Dek: no such file"},
      {Args(library, legacy), "do not compare"},
      {Args(text, library), "text.Dek"},
      {{"diff", library.string()}, "dektool diff: NEW is required"},
  };
  for (const auto& c : cases) {
    const testing::ToolResult run = RunTool("dektool", c.args);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
}

// A library whose price table does not read would show every price as
// removed, or as missing: diff and prices refuse it instead, naming the file
// and the damage, and leave it as it was.
TEST(DektoolDiff, ADamagedLibraryIsRefusedNotShownAsEmpty) {
  testing::TestPrefix prefix;
  LibraryBuilder()
      .Add("TGLJZM", Item(1, "A01"))
      .Add("TXXJ", PriceRow(1, 2024, 1))
      .Write(prefix.GetMachine(), "C:\\a.Dek");
  const fs::path library = prefix.DriveC() / "a.Dek";
  const fs::path damaged = prefix.DriveC() / "damaged.Dek";
  // The damaged copy starts byte-equal to the good library.
  fs::copy_file(library, damaged);
  {
    // The last byte is the price table's checksum: its data no longer reads.
    std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
    // Reads the last byte, flips its lowest bit with XOR 0x01, then seeks back to write it over
    // itself.
    file.seekg(-1, std::ios::end);
    const char last = static_cast<char>(file.get() ^ 0x01);
    file.seekp(-1, std::ios::end);
    file.put(last);
  }
  // The damaged bytes are kept so that each run can be shown to leave the file unchanged.
  const std::string bytes = testing::TempFolder::ReadFile(damaged);
  // The damaged file as NEW, as OLD, and as the file given to prices.
  const std::vector<std::vector<std::string>> runs = {
      Args(library, damaged), Args(damaged, library), {"prices", damaged.string(), "A01"}};
  for (const std::vector<std::string>& args : runs) {
    const testing::ToolResult run = RunTool("dektool", args);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("damaged.Dek: 定额库已损坏：表"), std::string::npos) << run.output;
    EXPECT_TRUE(testing::TempFolder::ReadFile(damaged) == bytes) << "the library changed";
  }
}

}  // namespace
}  // namespace xxj
