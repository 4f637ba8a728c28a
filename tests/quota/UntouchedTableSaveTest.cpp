// Tables the caller never touched may be stored again without making rows.
// Whatever a library holds, the saved file must be the one saving every table
// through its rows gives; only tables that provably come out the same may
// skip the rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "filedb/MatrixData.h"
#include "filedb/MemStream.h"
#include "filedb/VelDatabase.h"
#include "platform/Machine.h"
#include "quota/BaseDekClasses.h"
#include "quota/DekProject.h"
#include "quota/ProjectTestSupport.h"
#include "quota/RowClassRegistry.h"
#include "quota/StoredRowTables.h"
#include "support/base/Stream.h"
#include "support/base/TextEncoding.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

using testing::ReadBytes;

const std::string kSource = "C:\\dek\\source.Dek";

std::unique_ptr<TBaseDek> RowOf(const std::string& table, int id, const std::string& text = {}) {
  std::unique_ptr<TBaseDek> row = FindRowClass("TDek_" + table)->Create();
  const TClsInfo& info = row->Catalogue();
  for (int i = 0; i < info.Count(); ++i) {
    const TClsProp& prop = info.Props(i);
    if (prop.type == TPropType::Integer) row->SetIntValue(i, i == 0 ? id : id * 3 + i);
    if (prop.type == TPropType::Double) row->SetFloatValue(i, id * 0.25 + i);
    if (prop.type == TPropType::DateTime) row->SetFloatValue(i, 45000.5 + id);
    if (prop.type == TPropType::Boolean) row->SetIntValue(i, (id + i) % 2);
    if (prop.type == TPropType::String) row->SetStrValue(i, i == 0 ? text : Gbk("名") + text);
    if (prop.type == TPropType::MemoryStream && id % 2 == 1)
      row->StreamValue(i)->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  }
  return row;
}

// A table as the given rows write it, then changed by `tweak` on the matrix
// and `patch` on the stream form.
void WriteTable(TFileDB& db, const std::string& table, const std::vector<int>& ids,
                const std::vector<std::string>& texts = {},
                const std::function<void(TMatrix&)>& tweak = {},
                const std::function<void(TMatrix&, TMemStream&)>& patch = {}) {
  TDekObjList rows(true);
  for (size_t r = 0; r < ids.size(); ++r)
    rows.AddObj(RowOf(table, ids[r], r < texts.size() ? texts[r] : std::to_string(ids[r])));
  TMatrix matrix;
  if (!ids.empty()) SaveRowsToMatrix(rows, matrix);
  if (ids.empty()) FindRowClass("TDek_" + table)->Create()->DefineColumns(matrix);
  if (tweak) tweak(matrix);
  TMemStream form;
  matrix.SaveToStream(form);
  if (patch) patch(matrix, form);
  db.WriteTableForm(table, form.Memory(), form.Size(), static_cast<uint32_t>(ids.size()));
}

// Moves a column to the end, as another type when given, keeping its values.
void MoveColumnToEnd(TMatrix& matrix, const std::string& name, TMColumnClass as = nullptr) {
  const int index = matrix.FindColumn(name)->Index();
  std::vector<Variant> values;
  for (matrix.First(); !matrix.Eof(); matrix.Next())
    values.push_back(matrix.Columns(index).GetValue());
  TMColumnClass columnClass = as ? as : ColumnClassOfType(matrix.Columns(index).GetTypeID());
  matrix.ColumnSet().Delete(index);
  TMColumn& column = matrix.AddColumn(columnClass, name);
  size_t r = 0;
  for (matrix.First(); !matrix.Eof(); matrix.Next()) column.SetValue(values[r++]);
}

// A table blob as another writer could store it: the form in a zlib stream
// of uncompressed blocks, under the name given.
std::string StoredBlocksBlob(const std::string& name, const uint8_t* form, int64_t size) {
  std::string blob;
  const auto put32 = [&blob](uint32_t v) {
    for (int i = 0; i < 4; ++i) blob += static_cast<char>(v >> (8 * i));
  };
  put32(0x77FCE7AD);
  put32(static_cast<uint32_t>(size));
  blob += static_cast<char>(name.size());
  blob += ScrambleText(name);
  blob += "\x78\x01";
  uint32_t a = 1, b = 0;
  for (int64_t at = 0; at < size || at == 0;) {
    const int64_t n = std::min<int64_t>(size - at, 65535);
    blob += static_cast<char>(at + n == size ? 1 : 0);
    blob += static_cast<char>(n & 0xFF);
    blob += static_cast<char>(n >> 8);
    blob += static_cast<char>(~n & 0xFF);
    blob += static_cast<char>((~n >> 8) & 0xFF);
    blob.append(reinterpret_cast<const char*>(form + at), static_cast<size_t>(n));
    at += n;
    if (n == 0) break;
  }
  for (int64_t i = 0; i < size; ++i) {
    a = (a + form[i]) % 65521;
    b = (b + a) % 65521;
  }
  const uint32_t adler = (b << 16) | a;
  for (int i = 3; i >= 0; --i) blob += static_cast<char>(adler >> (8 * i));
  return blob;
}

// Stores table `table` of db, of `rows` rows, again as StoredBlocksBlob makes
// it, under blobName; returns that blob.
std::string RestoreAsStoredBlocks(TFileDB& db, const std::string& table,
                                  const std::string& blobName, uint32_t rows) {
  TMemStream form;
  EXPECT_TRUE(db.ReadTableForm(table, form));
  const std::string blob = StoredBlocksBlob(blobName, form.Memory(), form.Size());
  db.WriteTableBlob(table, reinterpret_cast<const uint8_t*>(blob.data()),
                    static_cast<int64_t>(blob.size()), rows);
  return blob;
}

class UntouchedTableSaveTest : public ::testing::Test {
 protected:
  UntouchedTableSaveTest() : tap_(prefix_.GetMachine()) { tap_.ForceDirectories("C:\\dek\\"); }

  struct Saved {
    std::set<std::string> unloaded;  // the tables whose list the save left unloaded
    std::vector<int> counts;         // the rows of every list, loaded after the save
  };

  // Saves a copy of the source library. With touchAll every list is loaded
  // first, so every table goes through its rows.
  Saved Save(const std::string& path, bool touchAll) {
    tap_.CopyFile(kSource, path, false);
    TDekProject project(tap_, nullptr);
    project.Open(path);
    if (touchAll)
      for (int i = 0; i < TDekProject::kTableCount; ++i) project.GetList(i);
    // The price table is touched in every run, as the price import does.
    project.GetTXXJs()->AddObj(RowOf("TXXJ", 99));
    tap_.traces.clear();
    project.Save();
    Saved saved;
    for (int i = 0; i < TDekProject::kTableCount; ++i)
      if (!project.LoadedList(i)) saved.unloaded.insert(DekTables()[i].tableName);
    for (int i = 0; i < TDekProject::kTableCount; ++i) {
      const TDekObjList* list = project.GetList(i);
      saved.counts.push_back(list ? list->Count() : -1);
    }
    return saved;
  }

  std::vector<std::string> SaveLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : tap_.traces)
      if (line.rfind("Save:", 0) == 0)
        lines.push_back(std::regex_replace(line, std::regex("\\d+$"), ""));
    return lines;
  }

  xxj::testing::TestPrefix prefix_;
  xxj::testing::TapMachine tap_;
};

TEST_F(UntouchedTableSaveTest, StoredTablesComeOutAsTheirRowsWriteThem) {
  struct Case {
    const char* what;
    std::function<void(TFileDB&)> build;
    std::set<std::string> storedAgain;  // the tables that may skip their rows
  };
  const std::vector<Case> cases = {
      {"tables their rows write unchanged",
       [](TFileDB& db) {
         WriteTable(db, "TDEZM", {1, 2, 5, 9});
         WriteTable(db, "TZJMC", {1, 2, 3}, {"blob one", "", std::string(3000, 'x')});
         // Increasing in the load key's order, ASCII case ignored.
         WriteTable(db, "TDEZM_JX", {1, 2, 3}, {"a", "B", "c"});
         WriteTable(db, "TBudgetRule", {-5, 0, 7});
         WriteTable(db, "TZD", {3, 1, 2});  // no load key
         TMatrix other;                     // no table of the project
         other.AddColumn<TMIntColumn>("ID");
         other.Append();
         db.WriteTable("TOther", other);
         WriteTable(db, "TXXJ", {1, 2});
       },
       {"TDEZM", "TZJMC", "TDEZM_JX", "TBudgetRule", "TZD"}},
      {"tables their rows would change",
       [](TFileDB& db) {
         WriteTable(db, "TDEZM", {3, 1, 2});
         WriteTable(db, "TGLJZM", {5, 5, 6});
         // Increasing byte by byte, not with ASCII case ignored.
         WriteTable(db, "TDEZM_JX", {1, 2}, {"B", "a"});
         WriteTable(db, "TGLJFL", {1, 2}, {}, [](TMatrix& m) {
           TMColumn& extra = m.AddColumn<TMIntColumn>("EXTRA");
           for (m.First(); !m.Eof(); m.Next()) extra.SetAsInteger(42);
         });
         WriteTable(db, "TZJMC", {1, 2}, {}, [](TMatrix& m) { MoveColumnToEnd(m, "PID"); });
         // The key stored as a float column, every column in its place.
         WriteTable(db, "TZHDEXX", {1, 2}, {}, [](TMatrix& m) {
           std::vector<std::string> names;
           for (int i = 0; i < m.ColumnCount(); ++i) names.push_back(m.Columns(i).Name());
           MoveColumnToEnd(m, names[0], &NewColumn<TMFloatColumn>);
           for (size_t i = 1; i < names.size(); ++i) MoveColumnToEnd(m, names[i]);
         });
         WriteTable(db, "TZNHS", {1, 2, 3}, {}, {}, [](TMatrix& m, TMemStream& form) {
           // The first row's NotAutoShow byte: after the marker, the end,
           // ID, three texts "名1", GroupNo and GroupName "名1".
           const int64_t text = 4 + static_cast<int64_t>(Gbk("名1").size());
           const int64_t at = m.StreamHeadSize() + 5 + 4 + 3 * text + 4 + text;
           ASSERT_LE(form.Memory()[at], 1);
           form.Memory()[at] = 2;
         });
         WriteTable(db, "TBudgetRule", {});
         WriteTable(db, "TXXJ", {1, 2});
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tap_.DeleteFile(kSource);
    {
      TFileDB db(tap_, kSource);
      c.build(db);
    }
    const Saved direct = Save("C:\\dek\\direct.Dek", false);
    const std::vector<std::string> directLines = SaveLines();
    const Saved rows = Save("C:\\dek\\rows.Dek", true);
    EXPECT_TRUE(ReadBytes(tap_, "C:\\dek\\direct.Dek") == ReadBytes(tap_, "C:\\dek\\rows.Dek"));
    EXPECT_EQ(directLines, SaveLines());
    // Loaded after the save, a table stored again holds what it held.
    EXPECT_EQ(direct.counts, rows.counts);
    ASSERT_EQ(directLines.size(), 60u);
    EXPECT_EQ(directLines.front(), "Save:TDEZM");
    // The tables stored again are those that may be, plus the absent ones
    // and none else.
    std::set<std::string> skipped;
    TFileDB source(tap_, kSource);
    for (const std::string& table : direct.unloaded)
      if (source.IndexOfTable(table) >= 0) skipped.insert(table);
    EXPECT_EQ(skipped, c.storedAgain);
  }
}

// Stored again without its rows, a table keeps the very bytes it was stored
// with, however another writer compressed it; one whose blob spells its
// name otherwise is compressed anew, under the name a save writes.
TEST_F(UntouchedTableSaveTest, StoredTablesKeepTheirOwnBytes) {
  tap_.DeleteFile(kSource);
  std::string dezm, jx;
  TMemStream jxForm;
  {
    TFileDB db(tap_, kSource);
    WriteTable(db, "TDEZM", {1, 2, 5, 9});
    WriteTable(db, "TDEZM_JX", {1, 2, 3}, {"a", "B", "c"});
    WriteTable(db, "TXXJ", {1, 2});
    dezm = RestoreAsStoredBlocks(db, "TDEZM", "TDEZM", 4);
    jx = RestoreAsStoredBlocks(db, "TDEZM_JX", "tdezm_jx", 3);
    ASSERT_TRUE(db.ReadTableForm("TDEZM_JX", jxForm));
  }
  const Saved saved = Save("C:\\dek\\direct.Dek", false);
  EXPECT_TRUE(saved.unloaded.contains("TDEZM"));
  EXPECT_TRUE(saved.unloaded.contains("TDEZM_JX"));
  TFileDB result(tap_, "C:\\dek\\direct.Dek");
  TMemStream blob, form;
  ASSERT_TRUE(result.ReadTableBlob("TDEZM", blob));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob.Memory()), blob.Size()), dezm);
  ASSERT_TRUE(result.ReadTableBlob("TDEZM_JX", blob));
  EXPECT_NE(std::string(reinterpret_cast<const char*>(blob.Memory()), blob.Size()), jx);
  EXPECT_TRUE(TFileDB::BlobCarriesName(blob.Memory(), blob.Size(), "TDEZM_JX"));
  ASSERT_TRUE(result.ReadTableForm("TDEZM_JX", form));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(form.Memory()), form.Size()),
            std::string(reinterpret_cast<const char*>(jxForm.Memory()), jxForm.Size()));
  EXPECT_EQ(saved.counts[0], 4);
}

}  // namespace
}  // namespace xxj
