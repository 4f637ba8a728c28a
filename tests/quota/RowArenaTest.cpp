#include "quota/RowArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "quota/DekObjects.h"

namespace xxj {
namespace {

// Enough price rows to fill several of an arena's blocks.
constexpr int kRows = 60000;

std::vector<std::unique_ptr<TDek_TXXJ>> PriceRows(int count) {
  std::vector<std::unique_ptr<TDek_TXXJ>> rows;
  for (int r = 0; r < count; ++r) {
    rows.push_back(std::make_unique<TDek_TXXJ>());
    rows.back()->SetIntValue(TDek_TXXJ::ID, r);
    rows.back()->SetFloatValue(TDek_TXXJ::DEC, r * 0.5);
  }
  return rows;
}

TEST(RowArena, RowsOutliveTheArenaAndItsBlocksGoWithTheirLastRow) {
  const size_t before = RowArena::BlocksInUse();
  std::vector<std::unique_ptr<TDek_TXXJ>> rows;
  {
    const RowArena arena;
    rows = PriceRows(kRows);
  }
  const size_t arenaBlocks = RowArena::BlocksInUse();
  EXPECT_GT(arenaBlocks, before + 1);
  // A row made with the arena closed comes from the heap.
  auto heapRow = std::make_unique<TDek_TXXJ>();
  EXPECT_EQ(RowArena::BlocksInUse(), arenaBlocks);

  // Deleted in no particular order, each row keeps its values to the end.
  std::shuffle(rows.begin(), rows.end(), std::mt19937(7));
  for (std::unique_ptr<TDek_TXXJ>& row : rows) {
    const int32_t id = row->GetIntValue(TDek_TXXJ::ID);
    ASSERT_EQ(row->GetFloatValue(TDek_TXXJ::DEC), id * 0.5);
    row.reset();
  }
  EXPECT_EQ(RowArena::BlocksInUse(), before);
}

TEST(RowArena, AnInnerArenaHandsTheThreadBackToTheOuterOne) {
  const size_t before = RowArena::BlocksInUse();
  std::unique_ptr<TDek_TXXJ> outerRow, innerRow;
  {
    const RowArena outer;
    {
      const RowArena inner;
      innerRow = std::make_unique<TDek_TXXJ>();
    }
    outerRow = std::make_unique<TDek_TXXJ>();
  }
  EXPECT_EQ(RowArena::BlocksInUse(), before + 2);
  innerRow.reset();
  EXPECT_EQ(RowArena::BlocksInUse(), before + 1);
  outerRow.reset();
  EXPECT_EQ(RowArena::BlocksInUse(), before);
}

}  // namespace
}  // namespace xxj
