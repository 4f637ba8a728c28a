// The month merge against a direct reading of its rules: rows found by
// binary search in the list ordered by (YEAR, ID), new rows inserted in
// place, the list put in (ID, YEAR) order with one row per pair at the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "import/ImportTestSupport.h"
#include "import/PriceRowIndex.h"
#include "import/ufrmImportXXJ.h"
#include "quota/DekProject.h"
#include "support/base/TextEncoding.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

using testing::LibrarySpec;
using testing::Prices;

struct Period {
  int startYear, startMonth, endYear, endMonth;
};

// The rules as they read, with the list operations they name.
void ReferenceMerge(TDekProject& project, const TCustomObjList& prices, const Period& p) {
  TDekObjList& list = *project.GetTXXJs();
  list.SetCompare(CompareYearThenId, project.GetMachine());
  TDek_TXXJ key;
  for (const TCustomObject* row : prices.List()) {
    const std::string code = row->GetStrValue(TDek_TXXJ_Ex::ZMBH);
    const TDek_TGLJZM* material = project.FindItemByCode(code);
    if (!material || material->GetStrValue(TDek_TGLJZM::ZMBH) != code) continue;
    const int32_t id = material->GetIntValue(TDek_TGLJZM::ID);
    for (int y = p.startYear; y <= p.endYear; ++y) {
      // A row without a year (below 1990) applies to every year.
      const int32_t rowYear = row->GetIntValue(TDek_TXXJ::YEAR);
      if (rowYear >= 1990 && rowYear != y) continue;
      const int first = y > p.startYear ? 1 : p.startMonth;
      const int last = y < p.endYear ? 12 : p.endMonth;
      key.SetIntValue(TDek_TXXJ::YEAR, y);
      key.SetIntValue(TDek_TXXJ::ID, id);
      auto* target = static_cast<TDek_TXXJ*>(list.FindByCompare(&key));
      std::unique_ptr<TDek_TXXJ> fresh;
      if (!target) {
        fresh = std::make_unique<TDek_TXXJ>();
        fresh->SetIntValue(TDek_TXXJ::ID, id);
        fresh->SetIntValue(TDek_TXXJ::YEAR, y);
        target = fresh.get();
      }
      for (int m = first; m <= last; ++m) {
        const double v = row->GetFloatValue(TDek_TXXJ::JAN + m - 1);
        if (v > 0) target->SetFloatValue(TDek_TXXJ::JAN + m - 1, v);
      }
      double sum = 0;
      for (int m = 0; m < 12; ++m) sum += target->GetFloatValue(TDek_TXXJ::JAN + m);
      target->SetFloatValue(TDek_TXXJ::YAVG, sum / 12);
      if (fresh) list.AddObj(std::unique_ptr<TCustomObject>(fresh.release()));
    }
  }
  list.SortAndDedupe({"ID", "YEAR"});
}

std::vector<Prices> RowsOf(TDekProject& project) {
  std::vector<Prices> rows;
  for (const TCustomObject* row : project.GetTXXJs()->List()) {
    Prices p;
    p.id = row->GetIntValue(TDek_TXXJ::ID);
    p.year = row->GetIntValue(TDek_TXXJ::YEAR);
    for (int m = 0; m < 12; ++m) p.months[m] = row->GetFloatValue(TDek_TXXJ::JAN + m);
    p.yavg = row->GetFloatValue(TDek_TXXJ::YAVG);
    rows.push_back(p);
  }
  return rows;
}

void FastMerge(TDekProject& project, TCustomObjList& prices, const Period& p) {
  TfrmImportXXJ form(project.GetMachine(), nullptr);
  form.Project = &project;
  form.StartYear = p.startYear;
  form.StartMonth = p.startMonth;
  form.EndYear = p.endYear;
  form.EndMonth = p.endMonth;
  form.MergeMonthPrices(prices);
}

class PriceMerge : public ::testing::Test {
 protected:
  // Opens a fresh project on a library written from spec.
  std::unique_ptr<TDekProject> Open(const LibrarySpec& spec, const std::string& name) {
    const std::string path = "C:\\" + name;
    testing::WriteLibrary(prefix.GetMachine(), path, spec);
    auto project = std::make_unique<TDekProject>(prefix.GetMachine(), nullptr);
    project->Open(path);
    return project;
  }
  testing::TestPrefix prefix;
};

TEST_F(PriceMerge, GivesTheResultOfTheRulesAsTheyRead) {
  const Period periods[] = {{2018, 11, 2019, 3}, {2019, 2, 2019, 12}, {2017, 1, 2020, 12}};
  for (unsigned seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&random](int low, int high) {
      return std::uniform_int_distribution<int>(low, high)(random);
    };
    const Period& period = periods[seed % 3];
    const bool onePrice = seed % 4 == 0;  // rows without a year, as one-price packages have

    LibrarySpec spec;
    const int items = pick(5, 40);
    for (int i = 1; i <= items; ++i) spec.items.push_back({i, "M" + std::to_string(i)});
    // Materials the package never names, some with repeated (ID, YEAR) rows.
    for (int i = 1; i <= 3; ++i) spec.items.push_back({1000 + i, "Q" + std::to_string(i)});
    // Codes equal but for case: which of them a lookup finds follows from
    // the order the library's sorts leave them in.
    const int lowerCase = pick(0, 4);
    for (int i = 1; i <= lowerCase; ++i) spec.items.push_back({1100 + i, "m" + std::to_string(i)});
    std::shuffle(spec.items.begin(), spec.items.end(), random);
    // Pairs the package may write to are unique: of repeated ones the rules
    // leave open which survives.
    std::set<std::pair<int, int>> pairs;
    const int rows = pick(0, 80);
    for (int r = 0; r < rows; ++r) {
      Prices p;
      p.id = pick(1, items + 5);  // some rows of materials the library lacks
      p.year = pick(2016, 2021);
      if (!pairs.insert({p.id, p.year}).second) continue;
      for (double& v : p.months) v = pick(0, 3) == 0 ? 0 : pick(1, 500) / 4.0;
      p.yavg = 1;
      spec.prices.push_back(p);
    }
    for (int i = 1; i <= 3; ++i) {
      Prices p;
      p.id = 1000 + i;
      p.year = 2019;
      p.months[i] = i * 3.5;
      spec.prices.push_back(p);
      spec.prices.push_back(p);
    }
    std::shuffle(spec.prices.begin(), spec.prices.end(), random);

    // Package rows: known codes, codes in other case, unknown codes; repeated
    // (material, year) pairs; years inside and outside the period.
    std::vector<std::unique_ptr<TDek_TXXJ_Ex>> packageRows;
    const int count = pick(1, 120);
    for (int r = 0; r < count; ++r) {
      auto row = std::make_unique<TDek_TXXJ_Ex>();
      const int kind = pick(0, 9);
      const std::string code = kind == 0   ? "m" + std::to_string(pick(1, items))
                               : kind == 1 ? "X" + std::to_string(pick(1, 9))
                                           : "M" + std::to_string(pick(1, items));
      row->SetStrValue(TDek_TXXJ_Ex::ZMBH, code);
      if (!onePrice) {
        row->SetIntValue(TDek_TXXJ::ID, pick(1, 15));
        row->SetIntValue(TDek_TXXJ::YEAR, pick(0, 5) == 0 ? 0 : pick(2016, 2021));
      }
      for (int m = 0; m < 12; ++m) {
        const int choice = pick(0, 4);
        row->SetFloatValue(TDek_TXXJ::JAN + m, choice == 0   ? 0
                                               : choice == 1 ? -pick(1, 9)
                                                             : pick(1, 900) / 8.0);
      }
      packageRows.push_back(std::move(row));
    }
    std::stable_sort(packageRows.begin(), packageRows.end(), [](const auto& a, const auto& b) {
      return CompareYearThenId(a.get(), b.get()) < 0;
    });
    TDekObjList prices;
    for (auto& row : packageRows) prices.AddObj(std::unique_ptr<TCustomObject>(row.release()));

    auto reference = Open(spec, "reference.Dek");
    auto fast = Open(spec, "fast.Dek");
    ReferenceMerge(*reference, prices, period);
    FastMerge(*fast, prices, period);
    const std::vector<Prices> expected = RowsOf(*reference);
    ASSERT_EQ(RowsOf(*fast), expected);
    EXPECT_EQ(fast->GetTXXJs()->SortedProp(), reference->GetTXXJs()->SortedProp());
  }
}

// Where a library held one (ID, YEAR) twice, the row the package wrote to is
// the one kept: the other copy must not win and drop the new price.
TEST_F(PriceMerge, KeepsTheImportedPriceOfARepeatedPair) {
  LibrarySpec spec;
  spec.items = {{1, "A01"}};
  Prices twice;
  twice.id = 1;
  twice.year = 2019;
  twice.months[0] = 5;
  spec.prices = {twice, twice, twice};
  auto project = Open(spec, "a.Dek");
  TDekObjList prices;
  auto row = std::make_unique<TDek_TXXJ_Ex>();
  row->SetStrValue(TDek_TXXJ_Ex::ZMBH, "A01");
  row->SetIntValue(TDek_TXXJ::YEAR, 2019);
  row->SetFloatValue(TDek_TXXJ::FEB, 7);
  prices.AddObj(std::unique_ptr<TCustomObject>(row.release()));
  FastMerge(*project, prices, {2019, 1, 2019, 12});
  const std::vector<Prices> rows = RowsOf(*project);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].months[0], 5);
  EXPECT_EQ(rows[0].months[1], 7);
  EXPECT_DOUBLE_EQ(rows[0].yavg, 1.0);
}

// A list in any order, not only as a library loads (by ID): each pair is
// found, the first of a repeated pair in list order is the one kept, and the
// rows come back ordered by (ID, YEAR).
TEST_F(PriceMerge, IndexesRowsInAnyOrder) {
  struct Row {
    int32_t id, year;
    double january;
  };
  const Row rows[] = {{7, 2019, 1}, {3, 2020, 2}, {7, 2018, 3}, {3, 2019, 4},
                      {7, 2019, 5}, {1, 2019, 6}, {3, 2020, 7}};
  TDekObjList list(true);
  for (const Row& r : rows) {
    auto row = std::make_unique<TDek_TXXJ>();
    row->SetIntValue(TDek_TXXJ::ID, r.id);
    row->SetIntValue(TDek_TXXJ::YEAR, r.year);
    row->SetFloatValue(TDek_TXXJ::JAN, r.january);
    list.AddObj(std::unique_ptr<TCustomObject>(row.release()));
  }
  TPriceRowIndex index(prefix.GetMachine(), list);
  ASSERT_NE(index.Find(7, 2019), nullptr);
  EXPECT_EQ(index.Find(7, 2019)->GetFloatValue(TDek_TXXJ::JAN), 1);
  EXPECT_EQ(index.Find(3, 2020)->GetFloatValue(TDek_TXXJ::JAN), 2);
  EXPECT_EQ(index.Find(1, 2018), nullptr);
  auto added = std::make_unique<TDek_TXXJ>();
  added->SetIntValue(TDek_TXXJ::ID, 3);
  added->SetIntValue(TDek_TXXJ::YEAR, 2018);
  added->SetFloatValue(TDek_TXXJ::JAN, 8);
  index.Add(std::move(added));
  EXPECT_EQ(index.Find(3, 2018)->GetFloatValue(TDek_TXXJ::JAN), 8);
  index.Finish();
  std::vector<std::tuple<int32_t, int32_t, double>> order;
  for (const TCustomObject* row : list.List())
    order.emplace_back(row->GetIntValue(TDek_TXXJ::ID), row->GetIntValue(TDek_TXXJ::YEAR),
                       row->GetFloatValue(TDek_TXXJ::JAN));
  const std::vector<std::tuple<int32_t, int32_t, double>> expected = {
      {1, 2019, 6}, {3, 2018, 8}, {3, 2019, 4}, {3, 2020, 2}, {7, 2018, 3}, {7, 2019, 1}};
  EXPECT_EQ(order, expected);
}

// A list as a library loads it, ordered by ID: each material's years are
// put in order by insertion when it has few rows and by a sort when it has
// many. Either way the first of a repeated (ID, YEAR) pair in list order is
// the one found, and the one kept.
TEST_F(PriceMerge, KeepsTheFirstOfARepeatedPairInAnIdOrderedList) {
  for (const int years : {6, 60}) {
    SCOPED_TRACE(std::to_string(years) + " rows of material 2");
    // Material 2's rows run through five years again and again, backwards,
    // so that sorting them moves every row; JAN is the row's place in the
    // list.
    std::vector<std::pair<int32_t, int32_t>> pairs = {{1, 2019}, {1, 2018}, {1, 2019}};
    for (int i = 0; i < years; ++i) pairs.push_back({2, 2020 - i % 5});
    pairs.push_back({3, 2019});
    TDekObjList list(true);
    std::map<std::pair<int32_t, int32_t>, double> first;
    for (size_t at = 0; at < pairs.size(); ++at) {
      auto row = std::make_unique<TDek_TXXJ>();
      row->SetIntValue(TDek_TXXJ::ID, pairs[at].first);
      row->SetIntValue(TDek_TXXJ::YEAR, pairs[at].second);
      row->SetFloatValue(TDek_TXXJ::JAN, static_cast<double>(at));
      list.AddObj(std::unique_ptr<TCustomObject>(row.release()));
      first.try_emplace(pairs[at], static_cast<double>(at));
    }
    TPriceRowIndex index(prefix.GetMachine(), list);
    for (const auto& [pair, place] : first) {
      const TDek_TXXJ* found = index.Find(pair.first, pair.second);
      ASSERT_NE(found, nullptr) << pair.first << " " << pair.second;
      EXPECT_EQ(found->GetFloatValue(TDek_TXXJ::JAN), place) << pair.first << " " << pair.second;
    }
    index.Finish();
    std::vector<std::tuple<int32_t, int32_t, double>> kept;
    for (const TCustomObject* row : list.List())
      kept.emplace_back(row->GetIntValue(TDek_TXXJ::ID), row->GetIntValue(TDek_TXXJ::YEAR),
                        row->GetFloatValue(TDek_TXXJ::JAN));
    std::vector<std::tuple<int32_t, int32_t, double>> expected;
    for (const auto& [pair, place] : first) expected.emplace_back(pair.first, pair.second, place);
    EXPECT_EQ(kept, expected);
  }
}

}  // namespace
}  // namespace xxj
