/*
 * Tests TDekProject against small libraries that LibraryBuilder writes through a TapMachine, which
 * keeps every trace line the project sends. Each test writes a library at kLibrary, opens it into
 * a project and checks one area. These areas are what Open reads at once and what it leaves for
 * first access, and how Save rewrites both the library and the working copy. Others are what
 * SaveAndClose lets go, when a save is refused, and the lookups over items, options and regions. A
 * working copy is made under the machine's temp path while a project is open, and it is gone once
 * the project is destroyed.
 */
#include "quota/DekProject.h"
#include "support/services/Leftovers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "filedb/MatrixData.h"
#include "filedb/VelDatabase.h"
#include "quota/ProjectTestSupport.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "testutil/ChildProcess.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

using testing::Dictionary;
using testing::Item;
using testing::LibraryBuilder;
using testing::Option;
using testing::PriceRow;
using testing::ReadBytes;
using testing::Version;

// A Windows-style path on the prefix's drive C; the fixture constructor creates its folder before
// each test.
const std::string kLibrary = "C:\\dek\\a.Dek";

// prefix_ is declared before tap_, so it is built first and the constructor can hand its machine
// to tap_.
class DekProjectTest : public ::testing::Test {
 protected:
  DekProjectTest() : tap_(prefix_.GetMachine()) { tap_.ForceDirectories("C:\\dek\\"); }

  // rfind(head, 0) only matches at position zero, so this keeps the trace lines that begin with
  // head, in the order they were sent.
  std::vector<std::string> TracesStartingWith(const std::string& head) const {
    std::vector<std::string> found;
    for (const std::string& line : tap_.traces)
      if (line.rfind(head, 0) == 0) found.push_back(line);
    return found;
  }

  // Collects the integer property prop of each row in list order, so a test can check the order in
  // which a table was loaded.
  static std::vector<int> Ids(const TDekObjList& list, int prop) {
    std::vector<int> ids;
    for (const TCustomObject* row : list.List()) ids.push_back(row->GetIntValue(prop));
    return ids;
  }

  xxj::testing::TestPrefix prefix_;
  xxj::testing::TapMachine tap_;
};

// Two version rows, 102013 then 7: the number comes from the first row, not the last, and only the
// version table is loaded.
TEST_F(DekProjectTest, OpenLearnsTheLibraryNumberFromTheFirstVersionRowAndLoadsNothingElse) {
  LibraryBuilder()
      .Add("TVersion", Version(102013))
      .Add("TVersion", Version(7))
      .Add("TGLJZM", Item(1, "A"))
      .Write(tap_, kLibrary);
  // The bytes before opening, so the end of the test can show that Open, Save with nothing changed
  // and the destructor left the library untouched.
  const std::string before = ReadBytes(tap_, kLibrary);
  std::string workingCopy;
  {
    TDekProject project(tap_, nullptr);
    project.Save();  // nothing opened: nothing to save
    project.Open(kLibrary);
    EXPECT_EQ(project.LibraryID(), 102013);
    // LoadedList gives null for a table not yet read, so this shows what Open itself read: the
    // version table only.
    EXPECT_NE(project.LoadedList(TDekProject::kTVersions), nullptr);
    EXPECT_EQ(project.LoadedList(TDekProject::kTGLJZMs), nullptr);
    EXPECT_EQ(project.TableNames(), (std::vector<std::string>{"TVersion", "TGLJZM"}));
    workingCopy = project.WorkingCopy();
    EXPECT_EQ(workingCopy.rfind(tap_.TempPath(), 0), 0u) << workingCopy;
    EXPECT_TRUE(tap_.FileExists(workingCopy));
  }
  // The project went out of scope above, so its destructor must have removed the working copy.
  EXPECT_FALSE(tap_.FileExists(workingCopy)) << "working copy left behind";
  EXPECT_EQ(ReadBytes(tap_, kLibrary), before);
}

// Runs once with no TVersion table and once with a TVersion table holding only a DEKID column and
// no rows; both must leave the number at 0 and the version list empty.
TEST_F(DekProjectTest, LibraryNumberStaysZeroWithoutVersionRows) {
  for (const bool tableExists : {false, true}) {
    LibraryBuilder builder;
    builder.Add("TGLJZM", Item(1, "A"));
    builder.Write(tap_, kLibrary);
    if (tableExists) {
      // The file is reopened to add the empty table, and db closes at the end of this scope before
      // the project opens the library.
      TFileDB db(tap_, kLibrary);
      TMatrix empty;
      empty.AddColumn<TMIntColumn>("DEKID");
      db.WriteTable("TVersion", empty);
    }
    TDekProject project(tap_, nullptr);
    project.Open(kLibrary);
    EXPECT_EQ(project.LibraryID(), 0) << tableExists;
    EXPECT_EQ(project.GetTVersions()->Count(), 0);
  }
}

// A missing file gives a message that ends with the path asked for; 4096 bytes of 'x' give the
// fixed message for a file that is no file database.
TEST_F(DekProjectTest, OpenRefusesMissingFilesAndFilesThatAreNoFileDatabase) {
  TDekProject project(tap_, nullptr);
  try {
    project.Open("C:\\dek\\missing.Dek");
    FAIL();
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), Gbk("找不到定额库:") + "C:\\dek\\missing.Dek");
  }
  // The prefix-relative path dek/junk.Dek is the file the project sees as C:\dek\junk.Dek.
  prefix_.WriteFile("dek/junk.Dek", std::string(4096, 'x'));
  try {
    project.Open("C:\\dek\\junk.Dek");
    FAIL();
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), Gbk("无效的Velmora数据库文件格式"));
  }
}

// The rows are written out of order: TGLJZM comes back as 1, 2, 3 by ID, TZD keeps file order 9,
// 4, and TDEZM_JX comes back as A1, B1, b2 by code.
TEST_F(DekProjectTest, TablesLoadOnFirstAccessSortedOnTheirLoadKey) {
  auto jx = [](const std::string& code) {
    auto row = std::make_unique<TDek_TDEZM_JX>();
    row->SetStrValue(TDek_TDEZM_JX::ZMBH, code);
    return row;
  };
  LibraryBuilder()
      .Add("TGLJZM", Item(3, "C"))
      .Add("TGLJZM", Item(1, "A"))
      .Add("TGLJZM", Item(2, "B"))
      .Add("TZD", Dictionary(21, 9, "x"))
      .Add("TZD", Dictionary(21, 4, "y"))
      .Add("TDEZM_JX", jx("b2"))
      .Add("TDEZM_JX", jx("A1"))
      .Add("TDEZM_JX", jx("B1"))
      .Write(tap_, kLibrary);
  TDekProject project(tap_, nullptr);
  project.Open(kLibrary);
  EXPECT_EQ(Ids(*project.GetTGLJZMs(), TDek_TGLJZM::ID), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Ids(*project.GetTZDs(), TDek_TZD::DM), (std::vector<int>{9, 4})) << "file order kept";
  std::vector<std::string> codes;
  // GetList takes the list's name, which here is the table name with an s added.
  for (const TCustomObject* row : project.GetList("TDEZM_JXs")->List())
    codes.push_back(row->GetStrValue(TDek_TDEZM_JX::ZMBH));
  EXPECT_EQ(codes, (std::vector<std::string>{"A1", "B1", "b2"}));
  // ListByTable ignores case (tglJZM finds TGLJZM), and a name that is no table gives null.
  EXPECT_EQ(project.ListByTable("tglzm"), nullptr);
  EXPECT_EQ(project.ListByTable("tglJZM"), project.GetTGLJZMs());
}

// A table absent from the file still reads as an empty list, and the absence is traced exactly
// once.
TEST_F(DekProjectTest, AMissingTableIsTracedAndReadsEmpty) {
  LibraryBuilder().Add("TGLJZM", Item(1, "A")).Write(tap_, kLibrary);
  TDekProject project(tap_, nullptr);
  project.Open(kLibrary);
  ASSERT_NE(project.GetTXXJs(), nullptr);
  EXPECT_EQ(project.GetTXXJs()->Count(), 0);
  EXPECT_EQ(TracesStartingWith("找不到表：TXXJ").size(), 1u);
}

// The library holds TForeign, which is outside the sixty tables the project knows, TGLJZM rows out
// of ID order, and a version row.
TEST_F(DekProjectTest, SaveRightAfterOpenRewritesTheSixtyTablesAndKeepsOthers) {
  LibraryBuilder()
      .Add("TVersion", Version(5))
      .Add("TForeign", Item(9, "kept as it is"))
      .Add("TGLJZM", Item(2, "B"))
      .Add("TGLJZM", Item(1, "A"))
      .Write(tap_, kLibrary, "Old");
  {
    // A stored table with a column the row class lacks, and one of the sixty without rows.
    TFileDB db(tap_, kLibrary);
    // TXXJ written by hand with ID 4, an extra LEGACY column the row class lacks, and JAN 2.5, to
    // show which columns survive the save.
    TMatrix prices;
    prices.AddColumn<TMIntColumn>("ID");
    prices.AddColumn<TMStringColumn>("LEGACY");
    prices.AddColumn<TMFloatColumn>("JAN");
    prices.Append();
    prices.Columns(0).SetValue(Variant(int32_t{4}));
    prices.Columns(1).SetValue(Variant("old column"));
    prices.Columns(2).SetValue(Variant(2.5));
    db.WriteTable("TXXJ", prices);
    // TGLJFL stored with a column but no rows, so the save has an empty table of the sixty to
    // handle.
    TMatrix empty;
    empty.AddColumn<TMIntColumn>("ID");
    db.WriteTable("TGLJFL", empty);
  }
  TDekProject project(tap_, nullptr);
  project.Open(kLibrary);
  project.Save();

  TFileDB db(tap_, kLibrary);
  // The ident passed to LibraryBuilder was "Old"; after the save it reads "Dek".
  EXPECT_EQ(db.GetIdent(), "Dek");
  EXPECT_EQ(db.TableName(0), "TForeign") << "tables outside the sixty stay first, untouched";
  EXPECT_EQ(db.IndexOfTable("TGLJFL"), -1) << "an empty table of the sixty is deleted";
  // Tables after TForeign are the ones the save wrote, in the order it wrote them.
  std::vector<std::string> written;
  for (int i = 1; i < db.TableCount(); ++i) written.push_back(db.TableName(i));
  EXPECT_EQ(written, (std::vector<std::string>{"TGLJZM", "TXXJ", "TDetailTableInfo", "TVersion"}));

  auto prices = db.ReadTable("TXXJ");
  ASSERT_TRUE(prices);
  EXPECT_EQ(prices->FindColumn("LEGACY"), nullptr) << "a column the class lacks is dropped";
  EXPECT_EQ(prices->ColumnCount(), TDek_TXXJ::PropCount);
  EXPECT_EQ(prices->FindColumn("JAN")->GetValue().AsDouble(), 2.5);

  auto infos = db.ReadTable("TDetailTableInfo");
  ASSERT_TRUE(infos);
  // TDetailTableInfo is written with seven rows: the first names TDEZM_DJ and the third names
  // TGLJZM_DJ, with its columns in braces.
  ASSERT_EQ(infos->RowCount(), 7);
  EXPECT_EQ(infos->FindColumn("TableName")->GetValue().AsText(), "TDEZM_DJ");
  infos->Next();
  infos->Next();
  EXPECT_EQ(infos->FindColumn("TableName")->GetValue().AsText(), "TGLJZM_DJ");
  EXPECT_EQ(infos->FindColumn("Structon")->GetValue().AsText(),
            "{DQID||DEDJ||YSJ||DEDJ_SH||TZGLJFL||TZXS}");

  // One trace line per table, in declaration order.
  const std::vector<std::string> lines = TracesStartingWith("Save:");
  // Every one of the sixty tables gets a Save: line, whether it was loaded or not.
  ASSERT_EQ(lines.size(), 60u);
  // The lazy name group stops where the trailing digits start, so a line such as Save:TDEZM0
  // splits into TDEZM and 0.
  const std::regex shape("Save:([A-Za-z_]+?)([0-9]+)");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(lines[0], match, shape)) << lines[0];
  EXPECT_EQ(match[1], "TDEZM");
  // lines[7] is the eighth table in declaration order.
  ASSERT_TRUE(std::regex_match(lines[7], match, shape)) << lines[7];
  EXPECT_EQ(match[1], "TXXJ");
  EXPECT_EQ(lines[59].rfind("Save:TZMGC_SubDEZM_ZDHS", 0), 0u);
  // A finished save clears the modified flag.
  EXPECT_FALSE(project.Modified());
}

// Two price rows; the test edits the first, deletes the second and adds a third before one save.
TEST_F(DekProjectTest, ChangedRowsReachTheLibraryAndTheWorkingCopy) {
  LibraryBuilder()
      .Add("TXXJ", PriceRow(1, 2024, 10))
      .Add("TXXJ", PriceRow(2, 2024, 20))
      .Write(tap_, kLibrary);
  TDekProject project(tap_, nullptr);
  project.Open(kLibrary);
  project.SetModified(true);
  TDekObjList& prices = *project.GetTXXJs();
  prices.At<TDek_TXXJ>(0)->SetFloatValue(TDek_TXXJ::JAN, 11);
  prices.Delete(1);
  prices.AddObj(std::unique_ptr<TCustomObject>(PriceRow(3, 2025, 30).release()));
  project.Save();
  EXPECT_FALSE(project.Modified());
  // No pending-save file is left beside the library after a save that succeeds.
  EXPECT_FALSE(tap_.FileExists(PendingSavePath(tap_, kLibrary)));
  // Both files must reopen with IDs 1 and 3, in that order, and with the edited JAN of 11.
  for (const std::string& file : {kLibrary, project.WorkingCopy()}) {
    TDekProject reopened(tap_, nullptr);
    reopened.Open(file);
    const TDekObjList& saved = *reopened.GetTXXJs();
    EXPECT_EQ(Ids(saved, TDek_TXXJ::ID), (std::vector<int>{1, 3})) << file;
    EXPECT_EQ(saved.At<TDek_TXXJ>(0)->GetFloatValue(TDek_TXXJ::JAN), 11);
  }
}

// Two identical libraries get the same price change: one is saved with Save and the other with
// SaveAndClose.
TEST_F(DekProjectTest, SaveAndCloseWritesWhatSaveWritesAndLetsTheLibraryGo) {
  const std::string other = "C:\\dek\\b.Dek";
  for (const std::string& file : {kLibrary, other})
    LibraryBuilder()
        .Add("TXXJ", PriceRow(1, 2024, 10))
        .Add("TGLJZM", Item(1, "A"))
        .Write(tap_, file);
  const auto changePrice = [](TDekProject& project) {
    project.GetTXXJs()->At<TDek_TXXJ>(0)->SetFloatValue(TDek_TXXJ::JAN, 11);
  };
  TDekProject saved(tap_, nullptr);
  saved.Open(other);
  changePrice(saved);
  saved.Save();
  TDekProject closed(tap_, nullptr);
  closed.Open(kLibrary);
  changePrice(closed);
  closed.SaveAndClose();

  // Byte equality shows that SaveAndClose writes exactly what Save writes.
  EXPECT_EQ(ReadBytes(tap_, kLibrary), ReadBytes(tap_, other));
  EXPECT_FALSE(tap_.FileExists(closed.WorkingCopy()));
  EXPECT_FALSE(closed.Modified());
  // The rows written are let go, and nothing may be read from, or saved
  // over, a library let go.
  EXPECT_EQ(closed.LoadedList(TDekProject::kTXXJs), nullptr);
  EXPECT_NE(saved.LoadedList(TDekProject::kTXXJs), nullptr);
  // Even TGLJZM, which was never loaded, cannot be read after SaveAndClose.
  EXPECT_THROW(closed.GetTXXJs(), Exception);
  EXPECT_THROW(closed.GetTGLJZMs(), Exception);
  EXPECT_THROW(closed.Save(), Exception);
}

// The library stays as it was whatever keeps the save from replacing it.
TEST_F(DekProjectTest, ALibraryThatCannotBeReplacedOpensButRefusesToSave) {
  // The three ways, tried in turn, that keep the save from replacing the library.
  enum class Obstacle { ReadOnly, HeldHere, HeldByAnotherProcess };
  // The same file as kLibrary, as a host path for the child process that holds it open.
  const std::string library = (prefix_.DriveC() / "dek" / "a.Dek").string();
  for (const Obstacle obstacle :
       {Obstacle::ReadOnly, Obstacle::HeldHere, Obstacle::HeldByAnotherProcess}) {
    // Failures are labelled 0, 1 or 2 after the obstacle.
    SCOPED_TRACE(static_cast<int>(obstacle));
    LibraryBuilder().Add("TXXJ", PriceRow(1, 2024, 10)).Write(tap_, kLibrary);
    // holder and otherProcess live until the end of the iteration, so the file stays held
    // throughout ExpectSaveRefused and is let go before the next rewrite.
    std::unique_ptr<FileHandle> holder;
    std::unique_ptr<xxj::testing::HoldingChild> otherProcess;
    switch (obstacle) {
      case Obstacle::ReadOnly:
        ASSERT_TRUE(tap_.SetFileAttributes(kLibrary, kFileAttributeReadOnly));
        break;
      case Obstacle::HeldHere:  // a program of this process lets others only read
        holder =
            tap_.OpenFile(kLibrary, FileAccess::Read, kShareRead, FileDisposition::OpenExisting);
        break;
      case Obstacle::HeldByAnotherProcess:  // the host application shows the library
        otherProcess = std::make_unique<xxj::testing::HoldingChild>(library.c_str());
        break;
    }
    xxj::testing::ExpectSaveRefused(tap_, kLibrary, prefix_.DriveC() / "dek");
    // Clears read-only so that the next iteration's LibraryBuilder can delete and rewrite the
    // file.
    tap_.SetFileAttributes(kLibrary, kFileAttributeNormal);
  }
}

// Three items whose codes differ in case and in digits.
TEST_F(DekProjectTest, ItemLookupsByCodeAndNumber) {
  LibraryBuilder()
      .Add("TGLJZM", Item(1, "ABC"))
      .Add("TGLJZM", Item(2, "B01"))
      .Add("TGLJZM", Item(3, "a00"))
      .Write(tap_, kLibrary);
  TDekProject project(tap_, nullptr);
  project.Open(kLibrary);
  // A code lookup ignores case: abc finds ABC, whose ID is 1.
  ASSERT_NE(project.FindItemByCode("abc"), nullptr);
  EXPECT_EQ(project.FindItemByCode("abc")->GetIntValue(TDek_TGLJZM::ID), 1);
  // B02 is not found before it is added; the lines further down show that the index then picks it
  // up.
  EXPECT_EQ(project.FindItemByCode("B02"), nullptr);
  EXPECT_EQ(project.FindItemByID(3)->GetStrValue(TDek_TGLJZM::ZMBH), "a00");

  // Added after the lookups above have run, so the code and ID lookups must take in rows added
  // later.
  project.GetTGLJZMs()->AddObj(std::unique_ptr<TCustomObject>(Item(10, "B02").release()));
  ASSERT_NE(project.FindItemByCode("B02"), nullptr) << "the code index follows added rows";
  EXPECT_EQ(project.FindItemByCode("B02")->GetIntValue(TDek_TGLJZM::ID), 10);
  EXPECT_EQ(project.FindItemByID(10)->GetStrValue(TDek_TGLJZM::ZMBH), "B02");
  EXPECT_EQ(project.FindItemByID(2)->GetStrValue(TDek_TGLJZM::ZMBH), "B01");
}

// Two option rows share one code in different case; the TZD rows include a row of another type and
// two type-21 rows with sequences 2 and 1.
TEST_F(DekProjectTest, OptionsAndRegions) {
  LibraryBuilder()
      .Add("TDekOption", Option("optA", "true"))
      .Add("TDekOption", Option("OPTA", "False"))
      .Add("TDekOption", Option("optB", "yes"))
      .Add("TZD", Dictionary(21, 5, Gbk("南山"), "", 2))
      .Add("TZD", Dictionary(7, 5, "other type", "", 0))
      .Add("TZD", Dictionary(21, 3, Gbk("福田"), "", 1))
      .Write(tap_, kLibrary);
  TDekProject project(tap_, nullptr);
  project.Open(kLibrary);
  // The lookup ignores case and takes the first matching row, true, not the later False.
  EXPECT_EQ(project.OptionValue("OPTa"), "true") << "the first row of a code wins";
  EXPECT_TRUE(project.OptionIsTrue("opta"));
  // Only true counts as true here: the value yes does not.
  EXPECT_FALSE(project.OptionIsTrue("optB"));
  EXPECT_EQ(project.OptionValue("none"), "");
  EXPECT_EQ(project.RegionName(21, 5), Gbk("南山"));
  // A code with no row gives an empty name.
  EXPECT_EQ(project.RegionName(21, 9), "");
  // The stale entry must be replaced: FillRegionList lists only type 21, ordered by sequence, so
  // code 3 (sequence 1) comes before code 5 (sequence 2).
  std::vector<TRegionEntry> regions{{"stale", 1}};
  project.FillRegionList(regions, 21);
  EXPECT_EQ(regions, (std::vector<TRegionEntry>{{Gbk("福田"), 3}, {Gbk("南山"), 5}}));
}

}  // namespace
}  // namespace xxj
