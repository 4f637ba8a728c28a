/*
 * Tests the row list: adding and extracting rows set its changed flag but sorting does not, and
 * new keys are numbered from the largest one. They also cover how sorts order equal rows, when
 * FindByProp searches binary or linear, how a compare function keeps inserted rows in order, and
 * how filters, bulk assignment and ownership checks behave. The helpers add rows and return the
 * raw pointer so tests can compare row identity, or read names and first-property values back to
 * check an order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "quota/DekObjects.h"
#include "quota/TestRows.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "testutil/ErrorText.h"
#include "testutil/TestPrefix.h"
#include "testutil/TraceCapture.h"

namespace xxj {
namespace {

using testing::TTestRow;

using testing::ErrorOf;

// The raw pointer is taken before the move, because row is empty once its ownership passes to the
// list.
TDek_TXXJ* AddPrice(TCustomObjList& list, int32_t id, int32_t year, double jan = 0) {
  auto row = std::make_unique<TDek_TXXJ>();
  row->SetIntValue(TDek_TXXJ::ID, id);
  row->SetIntValue(TDek_TXXJ::YEAR, year);
  row->SetFloatValue(TDek_TXXJ::JAN, jan);
  TDek_TXXJ* raw = row.get();
  list.AddObj(std::unique_ptr<TCustomObject>(std::move(row)));
  return raw;
}

TTestRow* AddNamed(TCustomObjList& list, int32_t id, const std::string& name) {
  auto row = std::make_unique<TTestRow>();
  row->SetIntValue(TTestRow::ID, id);
  row->SetStrValue(TTestRow::Name, name);
  TTestRow* raw = row.get();
  list.AddObj(std::unique_ptr<TCustomObject>(std::move(row)));
  return raw;
}

// Joins each row's Name in list order; the tests give rows one-letter names so a whole order reads
// as one string, such as "cABb". Every row must be a TTestRow.
std::string Names(const TCustomObjList& list) {
  std::string names;
  for (int i = 0; i < list.Count(); ++i) names += list.At<TTestRow>(i)->GetStrValue(TTestRow::Name);
  return names;
}

// Property 0 is ID for both row classes used here, as the lookups further down show.
std::vector<int32_t> Ids(const TCustomObjList& list) {
  std::vector<int32_t> ids;
  for (int i = 0; i < list.Count(); ++i) ids.push_back(list[i]->GetIntValue(0));
  return ids;
}

// Three-way result: -1 when a is smaller, otherwise the bool a > b converts to 1 or 0; comparing
// instead of subtracting keeps keys far apart from overflowing.
int ById(const TCustomObject* a, const TCustomObject* b) {
  return a->GetIntValue(0) < b->GetIntValue(0) ? -1 : (a->GetIntValue(0) > b->GetIntValue(0));
}
// The same three-way comparison on property 1, which is YEAR in a price row.
int ByYear(const TCustomObject* a, const TCustomObject* b) {
  return a->GetIntValue(1) < b->GetIntValue(1) ? -1 : (a->GetIntValue(1) > b->GetIntValue(1));
}

// --- change tracking and numbering ---

TEST(RowList, ChangesAreFlaggedButSortingIsNot) {
  TDekObjList list;
  EXPECT_FALSE(list.Changed());
  AddPrice(list, 2, 2020);
  AddPrice(list, 1, 2020);
  EXPECT_TRUE(list.Changed());
  // Clearing the flag by hand lets the next check show that the sort itself left it unset.
  list.SetChanged(false);
  list.SortBy({"ID"}, true);
  EXPECT_FALSE(list.Changed());
  EXPECT_EQ(list.SortedProp(), TDek_TXXJ::ID);
  // Extract hands the row back to the caller, which then deletes it; the removal sets the flag and
  // drops the sorted property to -1.
  TCustomObject* row = list.Extract(list[0]);
  EXPECT_TRUE(list.Changed());
  EXPECT_EQ(list.SortedProp(), -1);
  delete row;
}

TEST(RowList, NextValueIsTheLargestKeyPlusOneAndAtLeastOne) {
  // Each case pairs the IDs added with the expected NextValue: no rows gives 1, only negatives
  // give 1, {3, 9, 4} gives 9 + 1 = 10 and {0} gives 1.
  const std::vector<std::pair<std::vector<int32_t>, int32_t>> cases = {
      {{}, 1}, {{-5, -2}, 1}, {{3, 9, 4}, 10}, {{0}, 1}};
  for (const auto& [ids, next] : cases) {
    TDekObjList list;
    for (const int32_t id : ids) AddPrice(list, id, 2020);
    // The name is passed in lower case and still matches ID; the size labels a failing case.
    EXPECT_EQ(list.NextValue("id"), next) << ids.size();
  }
}

// --- sorting ---

TEST(RowList, SortKeepsTheQuicksortOrderOfEqualRows) {
  // Equal keys come out in the order this quicksort's partitioning leaves
  // them; code that finds "any one" of equal rows sees exactly that one.
  TDekObjList list;
  // Rows a..j in insertion order: ID 1 holds b, d, g, j; ID 2 holds c, f, h; ID 3 holds a, e, i.
  // The expected "dgbjfchiae" reads d g b j, f c h, i a e, which is not insertion order.
  const int32_t keys[] = {3, 1, 2, 1, 3, 2, 1, 2, 3, 1};
  for (int i = 0; i < 10; ++i) AddNamed(list, keys[i], std::string(1, static_cast<char>('a' + i)));
  list.SortBy({"ID"}, false);
  EXPECT_EQ(Names(list), "dgbjfchiae");
}

TEST(RowList, SortOnSeveralKeysWithAndWithoutCase) {
  TDekObjList list;
  AddNamed(list, 1, "b");
  AddNamed(list, 1, "B");
  AddNamed(list, 0, "c");
  AddNamed(list, 1, "A");
  // true compares texts with case: ID 0 ("c") goes first, then within ID 1 byte order puts "A" and
  // "B" before "b".
  list.SortBy({"ID", "Name"}, true);
  EXPECT_EQ(Names(list), "cABb");
  // Without case "b" and "B" are equal, so only the ends are checked.
  list.SortBy({"Name"}, false);
  EXPECT_EQ(Names(list).substr(0, 1), "A");
  EXPECT_EQ(Names(list).substr(3), "c");
  // ErrorOf returns the thrown message: the GBK not-found text followed by the name.
  EXPECT_EQ(ErrorOf([&] { list.SortBy({"Nope"}, false); }), Gbk("找不到属性: ") + "Nope");
}

TEST(RowList, IntegerKeysFarApartStillSortByValue) {
  TDekObjList list;
  // INT_MAX and INT_MIN differ by more than an int32 can hold, so only a comparison by value gives
  // this order.
  AddPrice(list, INT_MAX, 0);
  AddPrice(list, INT_MIN, 0);
  AddPrice(list, -1, 0);
  AddPrice(list, 1, 0);
  list.SortBy({"ID"}, false);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{INT_MIN, -1, 1, INT_MAX}));
  EXPECT_EQ(list.FindByProp("ID", Variant(INT_MAX)), list[3]);
}

// Rows of one integer key are sorted on an array of their keys; equal keys
// must end in the order the list's quicksort gives them, which lookups of
// "any one" of several equal rows depend on.
TEST(RowList, OneIntegerKeySortsEqualKeysAsTheGeneralSortDoes) {
  TDekObjList rows;
  // (r * 7919) % 41 spreads 3000 rows over IDs 0..40, about 73 rows each, in an interleaved order,
  // so many equal keys must be placed.
  for (int r = 0; r < 3000; ++r) AddPrice(rows, (r * 7919) % 41, r);
  // Both copies borrow the same row pointers, so comparing List() checks that the same row is at
  // each position.
  TDekObjList onOneKey(false), general(false);
  AppendList(onOneKey, rows);
  AppendList(general, rows);
  onOneKey.SortBy({"ID"}, false);
  general.SortBy({"ID", "ID"}, false);  // two keys: the comparing sort
  EXPECT_EQ(onOneKey.List(), general.List());
  EXPECT_EQ(onOneKey.SortedProp(), TDek_TXXJ::ID);
}

TEST(RowList, SortAndDedupeKeepsTheFirstOfEqualRows) {
  TDekObjList list;
  // The first and third rows share ID 1 and YEAR 2020 and differ only in JAN.
  AddPrice(list, 1, 2020, 10);
  AddPrice(list, 1, 2021, 30);
  AddPrice(list, 1, 2020, 20);
  // The row the sort puts first among the equal pair is the one that stays.
  TDekObjList view(false);
  AppendList(view, list);
  view.SortBy({"ID", "YEAR"}, false);
  TCustomObject* first = view[0];
  list.SortAndDedupe({"ID", "YEAR"});
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], first);
  // The surviving (1, 2020) row sorts before 2021, so the 2021 row is second.
  EXPECT_EQ(list[1]->GetIntValue(TDek_TXXJ::YEAR), 2021);
  // The list is still in order, so lookups on its first key stay binary.
  EXPECT_EQ(list.SortedProp(), TDek_TXXJ::ID);
}

TEST(RowList, SortAndDedupeLeavesAnAscendingListAsItIsAndSearchable) {
  TDekObjList list;
  AddPrice(list, 1, 2020);
  AddPrice(list, 1, 2021);
  AddPrice(list, 2, 2019);
  // The rows are already ascending on ID then YEAR with no duplicates; the pointer snapshot shows
  // that no row moved.
  const std::vector<TCustomObject*> before = list.List();
  list.SortAndDedupe({"ID", "YEAR"});
  EXPECT_EQ(list.List(), before);
  EXPECT_EQ(list.SortedProp(), TDek_TXXJ::ID);
  EXPECT_EQ(list.FindByProp("ID", Variant(2)), list[2]);
}

// --- searching ---

TEST(RowList, FindByPropSearchesBinaryWhileSortedAndLinearAfterAChange) {
  TDekObjList list;
  for (const int32_t id : {5, 3, 9, 1, 7}) AddPrice(list, id, 2020);
  list.SortBy({"ID"}, false);
  EXPECT_EQ(list.FindByProp("ID", Variant(int32_t{7}))->GetIntValue(0), 7);
  EXPECT_EQ(list.FindByProp("ID", Variant(int32_t{4})), nullptr);
  // Break the order behind the list's back: a binary search cannot see the
  // displaced row, which shows that no linear scan took place.
  list[0]->SetIntValue(TDek_TXXJ::ID, 8);
  // After the sort the first row had ID 1; changed to 8, it sits before 3, where a binary search
  // for 8 never looks.
  EXPECT_EQ(list.FindByProp("ID", Variant(int32_t{8})), nullptr);
  // Adding a row drops the sorted property, so the lookups below scan every row.
  AddPrice(list, 4, 2020);
  EXPECT_EQ(list.SortedProp(), -1);
  // The scan finds both the displaced 8 and the appended 4; ID 1 no longer exists.
  for (const int32_t id : {3, 4, 5, 7, 8, 9})
    EXPECT_NE(list.FindByProp("ID", Variant(id)), nullptr) << id;
  EXPECT_EQ(list.FindByProp("ID", Variant(int32_t{1})), nullptr);
  EXPECT_EQ(list.IndexOfValue("ID", Variant(int32_t{3}), 0, 1), -1);  // last < first
}

TEST(RowList, FindByPropOnTextKeys) {
  TDekObjList list;
  AddNamed(list, 1, "abc");
  AddNamed(list, 2, "XYZ");
  AddNamed(list, 3, "Mid");
  EXPECT_EQ(list.FindByProp("Name", Variant("xyz"))->GetIntValue(0), 2);  // linear: no case
  // Sorted without case, the binary search ignores case too, so "ABC" finds "abc".
  list.SortBy({"Name"}, false);
  EXPECT_EQ(list.FindByProp("Name", Variant("ABC"))->GetIntValue(0), 1);
  list.SortBy({"Name"}, true);
  // Sorted with case, the search keeps case and "ABC" misses.
  EXPECT_EQ(list.FindByProp("Name", Variant("ABC")), nullptr);
  EXPECT_EQ(list.FindByProp("Name", Variant("Mid"))->GetIntValue(0), 3);
  EXPECT_EQ(ErrorOf([&] { list.FindByProp("Nope", Variant(1)); }), Gbk("找不到属性: ") + "Nope");
  // An empty list returns null for an unknown name instead of throwing.
  EXPECT_EQ(TDekObjList().FindByProp("Nope", Variant(1)), nullptr);
}

// --- ordered insertion ---

TEST(RowList, CompareFunctionKeepsTheListOrdered) {
  testing::TestPrefix prefix;
  TDekObjList list;
  AddPrice(list, 3, 1);
  AddPrice(list, 1, 2);
  AddPrice(list, 2, 3);
  // Setting the compare function reorders the existing rows at once: 3, 1, 2 becomes 1, 2, 3.
  list.SetCompare(&ById, prefix.GetMachine());
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{1, 2, 3}));
  // The new ID 2 row goes before the existing one (YEAR 3), which moves to index 2.
  TDek_TXXJ* equal = AddPrice(list, 2, 4);
  EXPECT_EQ(list[1], equal);  // directly before the existing equal row
  EXPECT_EQ(list[2]->GetIntValue(1), 3);
  AddPrice(list, 0, 5);
  AddPrice(list, 9, 6);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{0, 1, 2, 2, 3, 9}));
  TDek_TXXJ key;
  key.SetIntValue(TDek_TXXJ::ID, 9);
  // FindByCompare searches with a key row through the compare function; ID 9 is the row added with
  // YEAR 6.
  EXPECT_EQ(list.FindByCompare(&key)->GetIntValue(1), 6);
  key.SetIntValue(TDek_TXXJ::ID, 4);
  EXPECT_EQ(list.FindByCompare(&key), nullptr);
  EXPECT_EQ(list.FindByCompare(nullptr), nullptr);

  // A sort on other keys wins over the compare function.
  list.SortBy({"YEAR"}, false);
  // By YEAR the rows (3,1), (1,2), (2,3), (2,4), (0,5), (9,6) give IDs 3, 1, 2, 2, 0, 9.
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{3, 1, 2, 2, 0, 9}));
  list.SetCompare(&ById, prefix.GetMachine());  // the same function: nothing happens
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{3, 1, 2, 2, 0, 9}));
  list.SetCompare(&ByYear, prefix.GetMachine());
  // Switching to another function and then to none leaves the list with no compare function.
  list.SetCompare(nullptr, prefix.GetMachine());
  AddPrice(list, -1, 0);
  EXPECT_EQ(list[list.Count() - 1]->GetIntValue(0), -1);  // appended again
}

TEST(RowList, ResortingAnOrderedListIsTraced) {
  testing::TestPrefix prefix;
  testing::TraceCapture trace(prefix.GetMachine());
  TDekObjList list;
  AddPrice(list, 2, 1);
  AddPrice(list, 1, 2);
  // With no compare function set, neither sort writes a trace line.
  list.SortBy({"YEAR"}, false);
  list.SortAndDedupe({"ID"});
  EXPECT_TRUE(trace.Lines().empty());
  list.SetCompare(&ById, trace.GetMachine());
  list.SortBy({"YEAR"}, false);
  // With ById set, a sort on YEAR writes one trace line and still sorts: YEAR 1 (ID 2) comes
  // first.
  EXPECT_EQ(trace.Lines(), std::vector<std::string>{Gbk("序列表重新排序会破坏有序结构。")});
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{2, 1}));
  list.SortAndDedupe({"YEAR"});  // never traced
  EXPECT_TRUE(trace.Lines().empty());
}

// --- filters and bulk assignment ---

TEST(RowList, FilterReusesOneResultList) {
  TDekObjList list;
  AddNamed(list, 1, "a");
  AddNamed(list, 2, "b");
  AddNamed(list, 1, "A");
  // Arguments are properties, with-case flag, maximum count and values; ID 1 matches "a" and "A",
  // and the result borrows its rows.
  TCustomObjList& first = list.Filter({"ID"}, false, 0, {1});
  EXPECT_EQ(first.Count(), 2);
  EXPECT_FALSE(first.OwnsObjects());
  TCustomObjList& second = list.Filter({"Name"}, true, 0, {"b"});
  // Every call refills one result list, so an earlier reference sees the later result.
  EXPECT_EQ(&first, &second);
  ASSERT_EQ(first.Count(), 1);
  EXPECT_EQ(first[0]->GetIntValue(0), 2);
  EXPECT_EQ(list.Filter({"Name"}, false, 1, {"A"}).Count(), 1);  // maximum count
  // Without case, ID 1 with Name "a" matches both "a" and "A".
  EXPECT_EQ(list.Filter({"ID", "Name"}, false, 0, {1, std::string("a")}).Count(), 2);
  // With no properties every row matches.
  EXPECT_EQ(list.Filter({}, false, 0, {}).Count(), 3);
  EXPECT_EQ(list.FindFirst({"ID"}, false, {2}), list[1]);
  EXPECT_EQ(list.FindFirst({"ID"}, false, {5}), nullptr);
  EXPECT_EQ(list.LookupValue({"ID"}, false, "Name", {2}), "b");
  // No matching row gives an empty string, while an unknown property to read throws.
  EXPECT_EQ(list.LookupValue({"ID"}, false, "Name", {5}), "");
  EXPECT_EQ(ErrorOf([&] { list.LookupValue({"ID"}, false, "Nope", {2}); }), "no such prop:Nope");
  EXPECT_EQ(ErrorOf([&] { list.Filter({"Nope"}, false, 0, {1}); }), Gbk("找不到属性: ") + "Nope");
}

TEST(RowList, TaggedValuesThatCannotBeComparedOrAssignedAreRefused) {
  TDekObjList list;
  AddNamed(list, 1, "a");
  int local = 0;
  // Each case pairs a call with the message it must throw: pointers and objects are refused as
  // filter values, and SetPropValues refuses variants, pointers and interfaces.
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { list.Filter({"ID"}, false, 0, {static_cast<const void*>(&local)}); },
       Gbk("不支持指针过滤！")},
      {[&] { list.Filter({"ID"}, false, 0, {static_cast<const TCustomObject*>(list[0])}); },
       Gbk("不支持对象过滤！")},
      {[&] { list.Filter({"ID"}, false, 0, {&TDek_TXXJ::ClassRef()}); }, Gbk("不支持对象过滤！")},
      {[&] { list.SetPropValues({"ID"}, {Variant(int32_t{1})}); }, Gbk("不支持！")},
      {[&] { list.SetPropValues({"ID"}, {static_cast<const void*>(&local)}); }, Gbk("不支持指针")},
      {[&] { list.SetPropValues({"ID"}, {TVarRec::Interface(&local)}); }, Gbk("不支持对象！")},
  };
  for (const auto& [action, message] : cases) EXPECT_EQ(ErrorOf(action), message);
  // Two property names with one value also throw.
  EXPECT_NE(ErrorOf([&] { list.Filter({"ID", "Name"}, false, 0, {1}); }), "(no error)");
  // A variant is a valid filter value.
  EXPECT_EQ(list.Filter({"ID"}, false, 0, {Variant(int32_t{1})}).Count(), 1);
}

TEST(RowList, SetPropValuesAssignsEveryRowByKind) {
  TDekObjList list;
  AddNamed(list, 1, "a");
  AddNamed(list, 2, "b");
  // Values go by the property's kind: the char to the text Name, the bool to the integer Flag as
  // 1, and the int to the float Price as 2.0.
  list.SetPropValues({"Name", "Flag", "Price"}, {'x', true, 2});
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(list[i]->GetStrValue(TTestRow::Name), "x");
    EXPECT_EQ(list[i]->GetIntValue(TTestRow::Flag), 1);
    EXPECT_EQ(list[i]->GetFloatValue(TTestRow::Price), 2.0);
  }
  // The lower-case "name" is found, and the value comes back as a Variant.
  EXPECT_EQ(list.GetValueAt(1, "name"), Variant("x"));
  EXPECT_EQ(ErrorOf([&] { list.GetValueAt(0, "Nope"); }), "unknow property name:Nope");
  // On an empty list the unknown name is never checked, so nothing throws.
  TDekObjList().SetPropValues({"Nope"}, {1});  // nothing to do on an empty list
}

TEST(RowList, AssertOwnsAndAppendList) {
  TDekObjList owning;
  TDekObjList borrowing(false);
  // When the owning state matches, AssertOwns returns the list itself.
  EXPECT_EQ(&owning.AssertOwns(true), &owning);
  EXPECT_EQ(ErrorOf([&] { owning.AssertOwns(false); }), "This List must set 'OwnsObjects = False'");
  EXPECT_EQ(ErrorOf([&] { borrowing.AssertOwns(true); }),
            "This List must set 'OwnsObjects = True'");
  AddPrice(owning, 1, 2020);
  AddPrice(owning, 2, 2020);
  AppendList(borrowing, owning);
  // Appending a list to itself doubles it: 1, 2 becomes 1, 2, 1, 2.
  AppendList(borrowing, borrowing);
  EXPECT_EQ(Ids(borrowing), (std::vector<int32_t>{1, 2, 1, 2}));
  // A borrowing list cannot take over a row it would not free.
  EXPECT_THROW(borrowing.AddObj(std::make_unique<TDek_TXXJ>()), Exception);
}

}  // namespace
}  // namespace xxj
