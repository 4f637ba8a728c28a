/*
 * Tests the row framework beneath the quota tables. Each row class has one shared catalogue of
 * typed properties, indexed in declaration order along its class chain. Values are read and
 * written by index with kind checks, and rows can be cloned or copied into subclasses. Lists of
 * rows are saved to and loaded from a TMatrix whose columns are named after the properties. The
 * tests also cover the registry of sixty table classes, the by-name inheritance check and the
 * trace lines written at program end. The helpers write bytes into a stream and read a TMemStream
 * back whole.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "filedb/MatrixData.h"
#include "filedb/MemStream.h"
#include "quota/DekObjects.h"
#include "quota/RowCatalogue.h"
#include "quota/RowClassRegistry.h"
#include "quota/StoredRowTables.h"
#include "quota/TestRows.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "testutil/ErrorText.h"

namespace xxj {
namespace {

using testing::TTestEmpty;
using testing::TTestRow;
using testing::TTestWithList;

using testing::ErrorOf;

void WriteBytes(TStream& stream, const std::string& bytes) {
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Reads the whole buffer from Memory() for Size() bytes, whatever the stream's current position
// is.
std::string StreamBytes(TMemStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<size_t>(stream.Size()));
}

std::vector<std::string> ColumnNames(const TMatrix& matrix) {
  std::vector<std::string> names;
  for (int c = 0; c < matrix.ColumnCount(); ++c) names.push_back(matrix.Columns(c).Name());
  return names;
}

// --- catalogue and schema ---

TEST(RowCatalogue, IndexesFollowDeclarationOrderOverTheClassChain) {
  // TDek_TXXJ_Ex extends TDek_TXXJ, so the inherited properties come first and ZMBH, declared in
  // the subclass, gets index 15 of 23.
  TDek_TXXJ_Ex row;
  EXPECT_EQ(row.Catalogue().Count(), 23);
  EXPECT_EQ(row.PropIndex("ZMBH"), 15);
  EXPECT_EQ(TDek_TXXJ_Ex::ZMBH, 15);
  EXPECT_EQ(row.PropIndex("id"), 0);  // names compare without case
  EXPECT_EQ(row.PropIndex("yavg"), TDek_TXXJ::YAVG);
  EXPECT_EQ(row.PropIndex("NoSuchColumn"), -1);
  EXPECT_EQ(row.ClassName(), "TDek_TXXJ_Ex");
}

TEST(RowCatalogue, KindsFollowDeclaredTypes) {
  TTestRow row;
  const std::vector<std::pair<const char*, TPropTypeKind>> cases = {
      {"ID", ptkInteger},  {"Name", ptkString},  {"Price", ptkFloat},
      {"Stamp", ptkFloat}, {"Flag", ptkBoolean}, {"Data", ptkClass}};
  for (const auto& [name, kind] : cases) EXPECT_EQ(row.PropKind(row.PropIndex(name)), kind) << name;
  // Indexes outside the catalogue, above or below it, throw instead of returning a kind.
  EXPECT_THROW(row.PropKind(99), Exception);
  EXPECT_THROW(row.PropKind(-1), Exception);
}

TEST(RowCatalogue, OneEntryPerClassSharedByItsRows) {
  TDek_TZD a;
  TDek_TZD b;
  EXPECT_EQ(&a.Catalogue(), &b.Catalogue());
  EXPECT_NE(&a.Catalogue(), &TDek_TXXJ().Catalogue());
}

TEST(RowCatalogue, ClassWithoutPropertiesDefinesNoColumns) {
  TDekObjList list;
  list.AddObj(std::make_unique<TTestEmpty>());
  list.AddObj(std::make_unique<TTestEmpty>());
  EXPECT_EQ(list.At<TTestEmpty>(0)->Catalogue().Count(), 0);
  TMatrix matrix;
  // A class without properties still gives one matrix row per list entry, but no columns.
  SaveRowsToMatrix(list, matrix);
  EXPECT_EQ(matrix.ColumnCount(), 0);
  EXPECT_EQ(matrix.RowCount(), 2);
}

TEST(QuotaTables, SixtyRegisteredTableClassesInDeclarationOrder) {
  const auto tables = DekTables();
  ASSERT_EQ(tables.size(), 60u);
  EXPECT_STREQ(tables[0].tableName, "TDEZM");
  EXPECT_STREQ(tables[59].listProperty, "TZMGC_SubDEZM_ZDHSs");
  for (const TDekTableInfo& table : tables) {
    // Each table's list property is its table name plus "s", and its row class is named "TDek_"
    // plus the table name and can be found under that name.
    EXPECT_EQ(std::string(table.listProperty), std::string(table.tableName) + "s");
    EXPECT_EQ(table.rowClass().Name(), std::string("TDek_") + table.tableName);
    EXPECT_EQ(FindRowClass(std::string("TDek_") + table.tableName), &table.rowClass());
  }
  // The registry has as many entries as there are tables, and each table class is found in it, so
  // it holds exactly the sixty table classes.
  EXPECT_EQ(RegisteredRowClasses().size(), 60u);
  EXPECT_EQ(FindRowClass("TDek_TPriceAnalysis"), &TDek_TPriceAnalysis::ClassRef());
  EXPECT_EQ(FindRowClass("TDek_TcompCalParams"), &TDek_TcompCalParams::ClassRef());
  // Detail and package rows are created directly, never by name.
  EXPECT_EQ(FindRowClass("TDek_TXXJ_Ex"), nullptr);
  EXPECT_EQ(FindRowClass("TDek_TGLJZM_DJ"), nullptr);
  // Table 12 loads its rows keyed on ZMBH, compared without case.
  EXPECT_STREQ(tables[12].loadKey, "ZMBH");
  EXPECT_FALSE(tables[12].loadKeyCaseSensitive);
}

TEST(QuotaTables, ItemTableWritesItsThirtySixColumnsInOrder) {
  TDekObjList list;
  list.AddObj(std::make_unique<TDek_TGLJZM>());
  TMatrix matrix;
  SaveRowsToMatrix(list, matrix);
  // An item row saves its 36 properties as columns in declaration order, with the nested price
  // text TGLJZM_DJ at column 21.
  ASSERT_EQ(matrix.ColumnCount(), 36);
  EXPECT_EQ(matrix.Columns(0).Name(), "ID");
  EXPECT_EQ(matrix.Columns(21).Name(), "TGLJZM_DJ");
  EXPECT_EQ(matrix.Columns(35).Name(), "HNTJPDJ");
  EXPECT_EQ(matrix.Columns(10).GetTypeID(), 3);  // SFTC is a boolean
  EXPECT_EQ(matrix.Columns(12).GetTypeID(), 2);  // a date is stored as a float column
}

// --- values ---

TEST(RowValues, NewRowIsEmpty) {
  // A fresh row reads zero, empty text and false, and its stream property already holds an empty
  // stream rather than null.
  TTestRow row;
  EXPECT_EQ(row.GetIntValue(TTestRow::ID), 0);
  EXPECT_EQ(row.GetStrValue(TTestRow::Name), "");
  EXPECT_EQ(row.GetFloatValue(TTestRow::Price), 0.0);
  EXPECT_EQ(row.GetIntValue(TTestRow::Flag), 0);
  ASSERT_NE(row.StreamValue(TTestRow::Data), nullptr);
  EXPECT_EQ(row.StreamValue(TTestRow::Data)->Size(), 0);
}

TEST(RowValues, BooleanAssignmentStoresTheAbsoluteTruncatedNumber) {
  // Setting a boolean by index truncates toward zero and stores the absolute value: 2.6 stores 2,
  // -1.4 stores 1, -3 stores 3. Reading by index still gives the boolean true for any non-zero
  // value.
  const std::vector<std::pair<Variant, int32_t>> cases = {
      {Variant(true), 1}, {Variant(false), 0},       {Variant(2.6), 2},
      {Variant(-1.4), 1}, {Variant(int32_t{-3}), 3}, {Variant("True"), 1}};
  for (const auto& [value, stored] : cases) {
    TTestRow row;
    row.SetIndexValue(TTestRow::Flag, value);
    EXPECT_EQ(row.GetIntValue(TTestRow::Flag), stored) << value.AsText();
    EXPECT_EQ(row.GetIndexValue(TTestRow::Flag), Variant(stored != 0));
  }
  TTestRow row;  // by name, the platform's conversion: any true is 1
  row.SetPropValue("flag", Variant(2.6));
  EXPECT_EQ(row.GetIntValue(TTestRow::Flag), 1);
}

TEST(RowValues, TextsOfOneRowKeepTheirOwnValuesWhileLengthsChange) {
  TTestRow row;
  row.SetStrValue(TTestRow::Note, "note");
  row.SetStrValue(TTestRow::Name, Gbk("水泥 32.5"));
  row.SetStrValue(TTestRow::Unit_, "t");
  // Shortening Name to "x" after Unit_ and Note were set must leave those later texts as they
  // were.
  row.SetStrValue(TTestRow::Name, "x");
  EXPECT_EQ(row.GetStrValue(TTestRow::Name), "x");
  EXPECT_EQ(row.GetStrValue(TTestRow::Unit_), "t");
  EXPECT_EQ(row.GetStrValue(TTestRow::Note), "note");
  row.SetStrValue(TTestRow::Unit_, row.GetStrView(TTestRow::Note));  // from its own storage
  // Unit_ was assigned from a view into Note, and Note is emptied afterwards, yet Unit_ keeps
  // "note", so the assignment takes the bytes before Note changes.
  row.SetStrValue(TTestRow::Note, "");
  EXPECT_EQ(row.GetStrValue(TTestRow::Unit_), "note");
  EXPECT_EQ(row.GetStrValue(TTestRow::Note), "");
  EXPECT_EQ(row.GetStrValue(TTestRow::Name), "x");
  const std::string binary("a\0b\xFF", 4);  // bytes survive as they are
  row.SetStrValue(TTestRow::Name, binary);
  EXPECT_EQ(row.GetStrValue(TTestRow::Name), binary);
}

TEST(RowValues, WrongKindAccessIsRefusedNamingTheProperty) {
  TTestRow row;
  // A wrong-kind read names the class and property; the two by-name getters report an unknown name
  // with different texts.
  EXPECT_EQ(ErrorOf([&] { row.GetFloatValue(TTestRow::Name); }),
            "TTestRow.Name is not a float property");
  EXPECT_NE(ErrorOf([&] { row.SetIntValue(TTestRow::Data, 5); }).find("TTestRow.Data"),
            std::string::npos);
  EXPECT_EQ(ErrorOf([&] { row.GetValueByName("Nope"); }), "no such prop:Nope");
  EXPECT_EQ(ErrorOf([&] { row.GetPropValue("Nope"); }), "Property Nope does not exist");
  EXPECT_TRUE(row.HasProp("price"));
  EXPECT_FALSE(row.HasProp("Nope"));
}

TEST(RowValues, OwnedObjectsOfUnknownOrForeignClassesAreRefused) {
  // Both refusals are thrown while the row is being constructed, so no such row ever exists.
  EXPECT_EQ(ErrorOf([] { testing::TTestUnknownClass row; }), "Gadget: havn't register class");
  EXPECT_EQ(ErrorOf([] { testing::TTestRowClassProp row; }),
            "TTestRowClassProp.Item can not define in published");
  TTestWithList row;
  // A list property is created with the row and owns the objects it holds.
  ASSERT_NE(row.ListValue(TTestWithList::Children), nullptr);
  EXPECT_TRUE(row.ListValue(TTestWithList::Children)->OwnsObjects());
}

TEST(RowValues, CloneCopiesEveryValueAndOwnsItsOwnStream) {
  TTestRow row;
  row.SetIntValue(TTestRow::ID, 7);
  row.SetStrValue(TTestRow::Name, "cement");
  row.SetFloatValue(TTestRow::Price, 0.1 + 0.2);
  row.SetIntValue(TTestRow::Flag, 2);
  WriteBytes(*row.StreamValue(TTestRow::Data), "blob");
  // Clone builds a row of the same class; Flag set to 2 comes back as 1, and the stream is a
  // separate object, so writing to the original leaves the copy's bytes as they were.
  const std::unique_ptr<TBaseDek> copy = row.Clone();
  ASSERT_EQ(&copy->ClassType(), &TTestRow::ClassRef());
  EXPECT_EQ(copy->GetIntValue(TTestRow::ID), 7);
  EXPECT_EQ(copy->GetStrValue(TTestRow::Name), "cement");
  EXPECT_EQ(copy->GetFloatValue(TTestRow::Price), 0.1 + 0.2);
  EXPECT_EQ(copy->GetIntValue(TTestRow::Flag), 1);  // copied as a boolean value
  TMemStream* stream = copy->StreamValue(TTestRow::Data);
  ASSERT_NE(stream, row.StreamValue(TTestRow::Data));
  EXPECT_EQ(StreamBytes(*stream), "blob");
  WriteBytes(*row.StreamValue(TTestRow::Data), "more");
  EXPECT_EQ(StreamBytes(*stream), "blob");
}

TEST(RowValues, CopyToAPackageRowFillsTheCommonPrefix) {
  TDek_TXXJ price;
  price.SetIntValue(TDek_TXXJ::ID, 3);
  price.SetIntValue(TDek_TXXJ::YEAR, 2024);
  price.SetFloatValue(TDek_TXXJ::MAR, 12.5);
  TDek_TXXJ_Ex line;
  line.SetStrValue(TDek_TXXJ_Ex::ZMBH, "0101");
  // YEAR and MAR arrive through the indexes the package row inherits, and ZMBH, which was set
  // before the copy, keeps its value.
  price.CopyTo(line);
  EXPECT_EQ(line.GetIntValue(TDek_TXXJ::YEAR), 2024);
  EXPECT_EQ(line.GetFloatValue(TDek_TXXJ::MAR), 12.5);
  EXPECT_EQ(line.GetStrValue(TDek_TXXJ_Ex::ZMBH), "0101");  // beyond the prefix: untouched
  // The other way the package row has properties the price row lacks.
  EXPECT_THROW(line.CopyTo(price), Exception);
}

// --- column tables ---

TEST(RowMatrix, UnitColumnMapsToItsProperty) {
  TDek_TFeeFrameFile fee;
  fee.SetStrValue(TDek_TFeeFrameFile::Unit_, Gbk("元"));
  TDekObjList list;
  list.AddObj(fee.Clone());
  TMatrix matrix;
  // The property Unit_ is written as column Unit and loaded back into Unit_. Both name helpers
  // ignore case, other names such as Units pass through unchanged, and TDek_TXXJ leaves Unit
  // unchanged too.
  SaveRowsToMatrix(list, matrix);
  ASSERT_NE(matrix.FindColumn("Unit"), nullptr);
  EXPECT_EQ(matrix.FindColumn("Unit_"), nullptr);
  TDekObjList back;
  LoadRowsFromMatrix(matrix, TDek_TFeeFrameFile::ClassRef(), back);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.At<TBaseDek>(0)->GetStrValue(TDek_TFeeFrameFile::Unit_), Gbk("元"));
  EXPECT_EQ(fee.ColumnToProp("unit"), "Unit_");
  EXPECT_EQ(fee.PropToColumn("UNIT_"), "Unit");
  EXPECT_EQ(fee.ColumnToProp("Units"), "Units");
  EXPECT_EQ(TDek_TXXJ().ColumnToProp("Unit"), "Unit");
}

TEST(RowMatrix, ListRoundTripsEveryTypeThroughAMatrix) {
  TDekObjList list;
  for (int i = 0; i < 3; ++i) {
    auto row = std::make_unique<TTestRow>();
    row->SetIntValue(TTestRow::ID, i + 1);
    row->SetStrValue(TTestRow::Name, "row" + std::to_string(i));
    row->SetFloatValue(TTestRow::Price, 1.0 / (i + 3));
    row->SetFloatValue(TTestRow::Stamp, 45000.25 + i);
    row->SetIntValue(TTestRow::Flag, i % 2);
    WriteBytes(*row->StreamValue(TTestRow::Data), std::string(i, 'z'));
    row->SetStrValue(TTestRow::Unit_, "m" + std::to_string(i));
    list.AddObj(std::move(row));
  }
  TMatrix matrix;
  SaveRowsToMatrix(list, matrix);
  // Column names are the property names in upper case, in declaration order, with Unit_ written as
  // UNIT.
  EXPECT_EQ(ColumnNames(matrix), (std::vector<std::string>{"ID", "NAME", "PRICE", "STAMP", "FLAG",
                                                           "DATA", "UNIT", "NOTE"}));
  EXPECT_EQ(matrix.RowCount(), 3);
  TDekObjList back;
  LoadRowsFromMatrix(matrix, TTestRow::ClassRef(), back);
  ASSERT_EQ(back.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    const auto* row = back.At<TTestRow>(i);
    const auto* original = list.At<TTestRow>(i);
    for (const int p : {TTestRow::ID, TTestRow::Name, TTestRow::Price, TTestRow::Stamp,
                        TTestRow::Flag, TTestRow::Unit_, TTestRow::Note})
      EXPECT_EQ(row->GetIndexValue(p), original->GetIndexValue(p)) << i << " " << p;
    EXPECT_EQ(StreamBytes(*row->StreamValue(TTestRow::Data)), std::string(i, 'z'));
    // A loaded stream is left at position 0, ready to be read from its start.
    EXPECT_EQ(row->StreamValue(TTestRow::Data)->Position(), 0);
  }
  // No row keeps the column map after the save: a by-name save still checks names.
  matrix.AddColumn(&NewColumn<TMIntColumn>, "Extra");
  // Extra has no property in TTestRow, so the by-name save of a single row throws.
  EXPECT_THROW(list.At<TTestRow>(0)->SaveToMatrix(matrix), Exception);
}

TEST(RowMatrix, ColumnsAbsentFromTheRowOrTheTable) {
  TMatrix matrix;
  matrix.AddColumn(&NewColumn<TMIntColumn>, "ID");
  matrix.AddColumn(&NewColumn<TMStringColumn>, "Extra");
  matrix.AddColumn(&NewColumn<TMStringColumn>, "Price");  // stored as text
  matrix.Append();
  matrix.Columns(0).SetValue(Variant(int32_t{42}));
  matrix.Columns(1).SetValue(Variant("dropped"));
  matrix.Columns(2).SetValue(Variant("2.5"));
  TTestRow row;
  row.SetStrValue(TTestRow::Name, "kept");
  // Loading takes values from the appended row: the text "2.5" goes into the float Price, Extra,
  // which the row lacks, is skipped, and Name, which has no column, is left as set.
  row.LoadFromMatrix(matrix);
  EXPECT_EQ(row.GetIntValue(TTestRow::ID), 42);
  EXPECT_EQ(row.GetFloatValue(TTestRow::Price), 2.5);
  EXPECT_EQ(row.GetStrValue(TTestRow::Name), "kept");  // no column: untouched
  // Saving by name refuses Extra, and the message gives the class and the column name in upper
  // case.
  EXPECT_EQ(ErrorOf([&] { row.SaveToMatrix(matrix); }), "TTestRow " + Gbk("未定义属性") + "EXTRA");
}

TEST(RowMatrix, SaveByNameWritesIntoTheCurrentRow) {
  TMatrix matrix;
  TTestRow row;
  // DefineColumns adds the row's columns to the empty matrix; Append then adds the row that
  // SaveToMatrix fills, and First moves back to it before the reads.
  row.DefineColumns(matrix);
  row.SetIntValue(TTestRow::ID, 9);
  row.SetIntValue(TTestRow::Flag, 1);
  row.SetStrValue(TTestRow::Unit_, "kg");
  WriteBytes(*row.StreamValue(TTestRow::Data), "abc");
  matrix.Append();
  row.SaveToMatrix(matrix);
  matrix.First();
  EXPECT_EQ(matrix.FindColumn("ID")->GetAsInteger(), 9);
  EXPECT_TRUE(matrix.FindColumn("FLAG")->GetAsBoolean());
  EXPECT_EQ(matrix.FindColumn("UNIT")->GetAsString(), "kg");
  // The stream's bytes read back as the column's text.
  EXPECT_EQ(matrix.FindColumn("DATA")->GetAsString(), "abc");
}

TEST(RowMatrix, EmptyListLeavesTheMatrixEmpty) {
  TDekObjList list;
  TMatrix matrix;
  // An empty list adds no columns and no rows.
  SaveRowsToMatrix(list, matrix);
  EXPECT_EQ(matrix.ColumnCount(), 0);
  EXPECT_EQ(matrix.RowCount(), 0);
}

// --- class names ---

TEST(RowClasses, InheritsFromClassNameByIdentityOrByName) {
  TDek_TXXJ_Ex line;
  TDek_TGLJZM item;
  // A class named " tdek_txxj ", with spaces and in lower case, counts as an ancestor, so names
  // are compared trimmed and without case; null inherits from nothing.
  static const TRowClass lookalike(" tdek_txxj ", &TBaseDek::ClassRef(), {}, nullptr);
  EXPECT_TRUE(InheritsFromClassName(&line, TDek_TXXJ::ClassRef()));
  EXPECT_TRUE(InheritsFromClassName(&line, TBaseDek::ClassRef()));
  EXPECT_TRUE(InheritsFromClassName(&line, lookalike));
  EXPECT_FALSE(InheritsFromClassName(&item, TDek_TXXJ::ClassRef()));
  EXPECT_FALSE(InheritsFromClassName(nullptr, TDek_TXXJ::ClassRef()));
  // Creating TBaseDek itself through its class reference throws.
  EXPECT_EQ(ErrorOf([] { TBaseDek::ClassRef().Create(); }),
            "Cannot create an instance of the class TBaseDek");
}

}  // namespace
}  // namespace xxj

namespace xxj {
namespace {

TEST(RowCatalogue, EndOfProgramTraceNamesTheModuleHandle) {
  // The first line is the fixed text followed directly by the module handle written as decimal
  // digits only; the second is the closing line.
  const std::vector<std::string> lines = CatalogueFinalizationLines();
  ASSERT_EQ(lines.size(), 2u);
  const std::string prefix = "RTTIManager finalization";
  ASSERT_EQ(lines[0].compare(0, prefix.size(), prefix), 0);
  const std::string handle = lines[0].substr(prefix.size());
  EXPECT_FALSE(handle.empty());
  EXPECT_EQ(handle.find_first_not_of("0123456789"), std::string::npos) << handle;
  EXPECT_EQ(lines[1], "RTTIManager finalization...end");
}

}  // namespace
}  // namespace xxj
