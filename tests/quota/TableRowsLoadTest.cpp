/*
 * Tests LoadTableRows. Rows written through SaveRowsToMatrix and WriteTable come back as objects
 * of the given class, in stored order, after any rows the list already holds. It returns false and
 * adds nothing when the table is absent or its stored bytes are damaged.
 */
#include <gtest/gtest.h>

#include "filedb/MatrixData.h"
#include "filedb/VelDatabase.h"
#include "quota/BaseDekClasses.h"
#include "quota/DekObjects.h"
#include "quota/StoredRowTables.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

TEST(TableRowsLoad, ReadsEveryRowOfATableInOrder) {
  testing::TestPrefix prefix;
  {
    // The block closes this handle before the file is opened again to be read.
    TFileDB db(prefix.GetMachine(), "C:\\prices.nxxj");
    TDekObjList lines;
    for (const int32_t id : {7, 3}) {
      auto line = std::make_unique<TDek_TXXJ_Ex>();
      line->SetIntValue(TDek_TXXJ::ID, id);
      line->SetFloatValue(TDek_TXXJ::DEC, id * 1.5);
      line->SetStrValue(TDek_TXXJ_Ex::ZMBH, "C" + std::to_string(id));
      lines.AddObj(std::move(line));
    }
    TMatrix matrix;
    SaveRowsToMatrix(lines, matrix);
    db.WriteTable("TXXJ_Ex", matrix);
  }
  TFileDB db(prefix.GetMachine(), "C:\\prices.nxxj");
  TDekObjList list;
  // The table is found under a name given in lower case.
  ASSERT_TRUE(LoadTableRows(db, "txxj_ex", TDek_TXXJ_Ex::ClassRef(), list));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(&list[0]->ClassType(), &TDek_TXXJ_Ex::ClassRef());
  EXPECT_EQ(list[0]->GetIntValue(TDek_TXXJ::ID), 7);
  EXPECT_EQ(list[1]->GetStrValue(TDek_TXXJ_Ex::ZMBH), "C3");
  // The second row has ID 3, so DEC is 3 * 1.5 = 4.5 and ZMBH is "C3".
  EXPECT_EQ(list[1]->GetFloatValue(TDek_TXXJ::DEC), 4.5);

  // Rows of a table are appended after those already in the list; an absent
  // table adds nothing.
  EXPECT_TRUE(LoadTableRows(db, "TXXJ_Ex", TDek_TXXJ_Ex::ClassRef(), list));
  EXPECT_FALSE(LoadTableRows(db, "TGLJZM", TDek_TGLJZM::ClassRef(), list));
  EXPECT_EQ(list.Count(), 4);
}

TEST(TableRowsLoad, ADamagedTableAddsNothing) {
  testing::TestPrefix prefix;
  uint32_t offset = 0;
  {
    TFileDB db(prefix.GetMachine(), "C:\\lib.Dek");
    TDekObjList rows;
    rows.AddObj(std::make_unique<TDek_TXXJ>());
    TMatrix matrix;
    SaveRowsToMatrix(rows, matrix);
    db.WriteTable("TXXJ", matrix);
    // The offset of the only table is kept so one of its bytes can be flipped after the handle
    // closes.
    offset = db.TableOffset(0);
  }
  const auto path = prefix.DriveC() / "lib.Dek";
  std::string bytes = testing::TempFolder::ReadFile(path);
  bytes[offset] ^= 0x5A;  // the table blob's magic
  prefix.WriteFile("lib.Dek", bytes);
  TFileDB db(prefix.GetMachine(), "C:\\lib.Dek");
  TDekObjList list;
  EXPECT_FALSE(LoadTableRows(db, "TXXJ", TDek_TXXJ::ClassRef(), list));
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace xxj
