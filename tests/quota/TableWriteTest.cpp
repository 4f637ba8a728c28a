// A list written row by row must give the very file the whole-matrix write
// gives: the same stream form, compressed to the same bytes. Rows read
// straight from a stored form must be the rows the matrix reading gives.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filedb/MatrixData.h"
#include "filedb/MemStream.h"
#include "filedb/VelDatabase.h"
#include "platform/Machine.h"
#include "quota/BaseDekClasses.h"
#include "quota/DekObjects.h"
#include "quota/ProjectTestSupport.h"
#include "quota/RowArena.h"
#include "quota/StoredRowTables.h"
#include "quota/TestRows.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

using testing::ReadBytes;
using testing::TTestEmpty;
using testing::TTestRow;
using testing::TTestWithList;

class TableWriteTest : public ::testing::Test {
 protected:
  TableWriteTest() { prefix_.GetMachine().ForceDirectories("C:\\t\\"); }

  // The file a library gets when it holds one other table and then `table`
  // written from list, through the whole matrix or row by row.
  std::string Written(const TDekObjList& list, bool rowByRow, const std::string& path) {
    prefix_.GetMachine().DeleteFile(path);
    TFileDB db(prefix_.GetMachine(), path);
    db.SetIdent("Dek");
    TMatrix before;
    before.AddColumn<TMIntColumn>("ID");
    before.Append();
    before.Columns(0).SetAsInteger(7);
    db.WriteTable("TBefore", before);
    if (rowByRow) {
      WriteRowsToTable(list, db, " TTable ");
    } else {
      TMatrix matrix;
      SaveRowsToMatrix(list, matrix);
      db.WriteTable(" TTable ", matrix);
    }
    return ReadBytes(prefix_.GetMachine(), path);
  }

  xxj::testing::TestPrefix prefix_;
};

std::unique_ptr<TCustomObject> PriceRowOf(int r) {
  auto row = std::make_unique<TDek_TXXJ>();
  row->SetIntValue(TDek_TXXJ::ID, r / 10 + 1);
  row->SetIntValue(TDek_TXXJ::YEAR, 2015 + r % 10);
  for (int i = 0; i < row->Catalogue().Count(); ++i)
    if (row->Catalogue().Props(i).type == TPropType::Double)
      row->SetFloatValue(i, (r * 37 % 100000) / 100.0 + i);
  return row;
}

// Every kind of value, blobs of varying size after each other (a blob cell
// holding the row before's bytes would show), texts longer than the pieces
// they are scrambled in, empty ones between them.
std::unique_ptr<TCustomObject> TestRowOf(int r) {
  auto row = std::make_unique<TTestRow>();
  row->SetIntValue(TTestRow::ID, r);
  row->SetStrValue(TTestRow::Name, r % 3 == 0 ? std::string() : Gbk("水泥") + std::to_string(r));
  row->SetFloatValue(TTestRow::Price, r * 0.1);
  row->SetFloatValue(TTestRow::Stamp, 45000.5 + r);
  row->SetIntValue(TTestRow::Flag, r % 2);
  TMemStream* data = row->StreamValue(TTestRow::Data);
  const std::string bytes(static_cast<size_t>((r * 131) % 700), static_cast<char>('a' + r % 26));
  if (r % 4 != 1) data->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  row->SetStrValue(TTestRow::Unit_, std::string(static_cast<size_t>(r % 1100), 'u'));
  return row;
}

std::unique_ptr<TCustomObject> WithListOf(int r) {
  auto row = std::make_unique<TTestWithList>();
  row->SetIntValue(TTestWithList::Key, r);
  return row;
}

TEST_F(TableWriteTest, RowByRowWritesTheSameFileAsTheWholeMatrix) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<TCustomObject>(int)> make;
    int rows;
  };
  const std::vector<Case> cases = {
      {"one price row", PriceRowOf, 1},
      // Far more than one buffer of stream form and of compressed bytes.
      {"60,000 price rows", PriceRowOf, 60000},
      {"every value kind, blobs and long texts", TestRowOf, 3000},
      {"a list property's blob column", WithListOf, 50},
      {"a class without columns", [](int) { return std::make_unique<TTestEmpty>(); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDekObjList list(true);
    for (int r = 0; r < c.rows; ++r) list.AddObj(c.make(r));
    const std::string whole = Written(list, false, "C:\\t\\whole.db");
    const std::string streamed = Written(list, true, "C:\\t\\streamed.db");
    ASSERT_EQ(whole.size(), streamed.size());
    EXPECT_TRUE(whole == streamed);
    TFileDB db(prefix_.GetMachine(), "C:\\t\\streamed.db");
    ASSERT_EQ(db.TableCount(), 2);
    EXPECT_EQ(db.TableName(1), "TTable");
    std::unique_ptr<TMatrix> back = db.ReadTable("TTable");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->RowCount(), c.rows);
    EXPECT_EQ(db.RowsWritten(), static_cast<uint32_t>(c.rows + 1));
  }
}

TEST_F(TableWriteTest, ARowThatCannotBeStoredFailsBeforeTheFileChanges) {
  TDekObjList list(true);
  for (int r = 0; r < 100; ++r) list.AddObj(TestRowOf(r));
  // A row of another class goes by column name, and this one has none of them.
  list.AddObj(std::make_unique<TDek_TXXJ>());
  const std::string path = "C:\\t\\a.db";
  {
    TFileDB db(prefix_.GetMachine(), path);
    TDekObjList old(true);
    old.AddObj(TestRowOf(1));
    WriteRowsToTable(old, db, "TTable");
  }
  const std::string before = ReadBytes(prefix_.GetMachine(), path);
  TFileDB db(prefix_.GetMachine(), path);
  EXPECT_THROW(WriteRowsToTable(list, db, "TTable"), Exception);
  EXPECT_TRUE(ReadBytes(prefix_.GetMachine(), path) == before);
  EXPECT_EQ(db.TableCount(), 1);
}

std::string FormBytes(TMemStream& form) {
  return std::string(reinterpret_cast<const char*>(form.Memory()),
                     static_cast<size_t>(form.Size()));
}

// The stream form of a list, or of nothing for an empty one.
std::string FormOf(const TDekObjList& list) {
  TMemStream form;
  if (list.Count() > 0) SaveRowsToForm(list, "TTable", form);
  return FormBytes(form);
}

TEST_F(TableWriteTest, RowsReadStraightFromAFormAreTheRowsAMatrixGives) {
  struct Case {
    const char* what;
    const TRowClass& rowClass;
    std::function<std::unique_ptr<TCustomObject>(int)> make;
    int rows;
  };
  const std::vector<Case> cases = {
      {"price rows", TDek_TXXJ::ClassRef(), PriceRowOf, 2000},
      {"every value kind, blobs and long texts", TTestRow::ClassRef(), TestRowOf, 3000},
      {"a list property's blob column", TTestWithList::ClassRef(), WithListOf, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDekObjList list(true);
    for (int r = 0; r < c.rows; ++r) list.AddObj(c.make(r));
    TMemStream form;
    SaveRowsToForm(list, "TTable", form);

    TDekObjList direct(true);
    ASSERT_TRUE(LoadRowsFromForm(form.Memory(), form.Size(), c.rowClass, direct));
    TDekObjList viaMatrix(true);
    std::unique_ptr<TMatrix> matrix = TFileDB::TableFromForm(form);
    ASSERT_NE(matrix, nullptr);
    LoadRowsFromMatrix(*matrix, c.rowClass, viaMatrix);
    ASSERT_EQ(direct.Count(), c.rows);
    for (int i = 0; i < direct.Count(); ++i) {
      for (int p = 0; p < direct.At<TBaseDek>(i)->Catalogue().Count(); ++p) {
        if (TMemStream* stream = direct.At<TBaseDek>(i)->StreamValue(p)) {
          ASSERT_EQ(stream->Position(), 0) << i;  // ready to read, as the matrix leaves it
        }
      }
    }
    // Every column of every row: both readings write back the stored form.
    EXPECT_TRUE(FormOf(direct) == FormBytes(form));
    EXPECT_TRUE(FormOf(viaMatrix) == FormBytes(form));
  }
}

// A list not needed afterwards gives the same form while its rows go as they
// are written, those of a loaded table with the blocks they were cut from.
TEST_F(TableWriteTest, MovingRowsToAFormWritesWhatSavingWritesAndEmptiesTheList) {
  const struct {
    const char* what;
    const TRowClass& rowClass;
    std::function<std::unique_ptr<TCustomObject>(int)> make;
  } cases[] = {
      {"price rows", TDek_TXXJ::ClassRef(), PriceRowOf},
      {"every value kind, blobs and long texts", TTestRow::ClassRef(), TestRowOf},
      {"a list property's blob column", TTestWithList::ClassRef(), WithListOf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TDekObjList list(true);
    for (int r = 0; r < 3000; ++r) list.AddObj(c.make(r));
    TMemStream saved;
    SaveRowsToForm(list, "TTable", saved);

    const size_t blocksBefore = RowArena::BlocksInUse();
    TDekObjList loaded(true);
    ASSERT_TRUE(LoadRowsFromForm(saved.Memory(), saved.Size(), c.rowClass, loaded));
    TMemStream moved;
    EXPECT_EQ(MoveRowsToForm(loaded, "TTable", moved), 3000u);
    EXPECT_TRUE(FormBytes(moved) == FormBytes(saved));
    EXPECT_EQ(loaded.Count(), 0);
    EXPECT_EQ(RowArena::BlocksInUse(), blocksBefore);
  }
}

// A form this reading does not take leaves the list alone; the table still
// loads, through a matrix.
TEST_F(TableWriteTest, FormsNotReadStraightStillLoadThroughAMatrix) {
  const auto storedAs = [](const std::function<void(TMatrix&)>& define) {
    TMatrix matrix;
    define(matrix);
    for (int r = 0; r < 3; ++r) {
      matrix.Append();
      matrix.FindColumn("ID")->SetAsInteger(r + 1);
      matrix.FindColumn("PRICE")->SetAsFloat(2.5);
    }
    TMemStream form;
    matrix.SaveToStream(form);
    return FormBytes(form);
  };
  struct Case {
    const char* what;
    std::string form;
  };
  const Case cases[] = {
      {"a price stored as text", storedAs([](TMatrix& m) {
         m.AddColumn<TMIntColumn>("ID");
         m.AddColumn<TMStringColumn>("PRICE");
       })},
      {"columns in another order", storedAs([](TMatrix& m) {
         m.AddColumn<TMFloatColumn>("PRICE");
         m.AddColumn<TMIntColumn>("ID");
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto* form = reinterpret_cast<const uint8_t*>(c.form.data());
    const auto size = static_cast<int64_t>(c.form.size());
    TDekObjList list(true);
    EXPECT_FALSE(LoadRowsFromForm(form, size, TTestRow::ClassRef(), list));
    EXPECT_EQ(list.Count(), 0);
    const std::string path = "C:\\t\\other.db";
    prefix_.GetMachine().DeleteFile(path);
    TFileDB db(prefix_.GetMachine(), path);
    db.WriteTableForm("TTable", form, size, 3);
    ASSERT_TRUE(LoadTableRows(db, "TTable", TTestRow::ClassRef(), list));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.At<TTestRow>(2)->GetIntValue(TTestRow::ID), 3);
    EXPECT_EQ(list.At<TTestRow>(2)->GetFloatValue(TTestRow::Price), 2.5);
  }
  // A form cut off is read neither way.
  TMatrix whole;
  TTestRow().DefineColumns(whole);
  whole.Append();
  TMemStream cut;
  whole.SaveToStream(cut);
  TDekObjList list(true);
  EXPECT_FALSE(LoadRowsFromForm(cut.Memory(), cut.Size() - 3, TTestRow::ClassRef(), list));
  EXPECT_TRUE(LoadRowsFromForm(cut.Memory(), cut.Size(), TTestRow::ClassRef(), list));
  EXPECT_EQ(list.Count(), 1);
}

// A large table lets its stored form go as its rows are made; one refused
// only at its last row is read again from the file and through the matrix,
// and comes out whole.
TEST_F(TableWriteTest, LargeFormRefusedAtItsEndStillLoadsWhole) {
  const std::string name(200, 'n');
  TDekObjList rows(true);
  constexpr int kRows = 40000;
  for (int i = 0; i < kRows; ++i) {
    auto row = std::make_unique<TTestRow>();
    row->SetIntValue(TTestRow::ID, i);
    row->SetStrValue(TTestRow::Name, name + std::to_string(i));
    row->SetIntValue(TTestRow::Flag, 1);
    rows.AddObj(std::unique_ptr<TCustomObject>(row.release()));
  }
  TMatrix matrix;
  SaveRowsToMatrix(rows, matrix);
  TMemStream form;
  matrix.SaveToStream(form);
  ASSERT_GT(form.Size(), int64_t{8} << 20);
  // The last row's Flag: after the marker, the end, ID, Name, Price and
  // Stamp; Data, Unit and Note follow it, all empty.
  const int64_t lastName = static_cast<int64_t>((name + std::to_string(kRows - 1)).size());
  const int64_t lastRecord = 5 + 4 + 4 + lastName + 8 + 8 + 1 + 3 * 4;
  uint8_t& flag = form.Memory()[form.Size() - lastRecord + 5 + 4 + 4 + lastName + 16];
  ASSERT_EQ(flag, 1);
  flag = 2;  // reads as true; written back as 1, so not a form rows write
  const std::string path = "C:\\t\\large.db";
  TFileDB db(prefix_.GetMachine(), path);
  db.WriteTableForm("TTable", form.Memory(), form.Size(), kRows);

  TDekObjList loaded(true);
  ASSERT_TRUE(LoadTableRows(db, "TTable", TTestRow::ClassRef(), loaded));
  ASSERT_EQ(loaded.Count(), kRows);
  for (const int i : {0, 1, kRows / 2, kRows - 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(loaded.At<TTestRow>(i)->GetIntValue(TTestRow::ID), i);
    EXPECT_EQ(loaded.At<TTestRow>(i)->GetStrValue(TTestRow::Name), name + std::to_string(i));
    EXPECT_EQ(loaded.At<TTestRow>(i)->GetIntValue(TTestRow::Flag), 1);
  }
}

// A list that keeps an order of its own puts the rows read from a form in
// that order, empty or not.
TEST_F(TableWriteTest, RowsReadFromAFormTakeTheOrderTheirListKeeps) {
  TDekObjList rows(true);
  for (const int id : {3, 1, 2}) {
    auto row = std::make_unique<TTestRow>();
    row->SetIntValue(TTestRow::ID, id);
    rows.AddObj(std::unique_ptr<TCustomObject>(row.release()));
  }
  TMemStream form;
  SaveRowsToForm(rows, "TTable", form);
  const TListSortCompare byId = [](const TCustomObject* a, const TCustomObject* b) {
    return a->GetIntValue(TTestRow::ID) - b->GetIntValue(TTestRow::ID);
  };
  TDekObjList ordered(true);
  ordered.SetCompare(byId, prefix_.GetMachine());
  ASSERT_TRUE(LoadRowsFromForm(form.Memory(), form.Size(), TTestRow::ClassRef(), ordered));
  ASSERT_EQ(ordered.Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ordered.At<TTestRow>(i)->GetIntValue(TTestRow::ID), i + 1);
}

}  // namespace
}  // namespace xxj
