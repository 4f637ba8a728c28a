/*
 * Tests TFileDB, a single file holding named compressed tables, through a test prefix whose drive
 * C: maps to a temporary folder, and checks the raw file bytes after each step. The file is a
 * 2048-byte header (signature, magic, table count at 40, ident, period text, a directory of offset
 * and size slots from 76, and a rows-written counter at 2044) followed by one blob per table: a
 * magic, the stream form's size, the scrambled name, then zlib data. FaultyMachine wraps the real
 * machine to refuse write access or cap the bytes written, so tests can show that failures leave
 * the file as it was. TTableWriter tests check that forms compressed on other threads or ahead of
 * time give the same bytes as direct writes.
 */
#include "filedb/VelDatabase.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "FaultyMachine.h"
#include "filedb/MatrixData.h"
#include "filedb/MemStream.h"
#include "filedb/TableWriter.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "testutil/ErrorText.h"
#include "testutil/TempFolder.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies four bytes from the given offset into an integer through memcpy; the caller must keep at
// + 4 within the string.
uint32_t U32At(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

using testing::ErrorOf;

// A TXXJ-like table: an integer key and a price per row.
std::unique_ptr<TMatrix> PriceTable(int rows, int32_t firstKey = 1) {
  auto matrix = std::make_unique<TMatrix>();
  TMColumn& key = matrix->AddColumn<TMIntColumn>("ID");
  TMColumn& price = matrix->AddColumn<TMFloatColumn>("XXDJ");
  TMColumn& name = matrix->AddColumn<TMStringColumn>("ZMMC");
  // Keys run from firstKey to firstKey + rows - 1, and each price is key × 1.25: PriceTable(2,
  // 100) gives keys 100 and 101 with prices 125 and 126.25.
  for (int i = 0; i < rows; ++i) {
    matrix->Append();
    key.SetAsInteger(firstKey + i);
    price.SetAsFloat((firstKey + i) * 1.25);
    name.SetAsString(Gbk("水泥") + std::to_string(i));
  }
  return matrix;
}

// Returns the whole stream form as bytes and leaves the matrix at its end.
Bytes StreamForm(TMatrix& matrix) {
  TMemStream stream;
  matrix.SaveToStream(stream);
  return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

class FileDBTest : public ::testing::Test {
 protected:
  // The machine's path of a file on drive C: of the test prefix.
  static std::string PathOf(const std::string& name) { return "C:\\" + name; }
  // The same file as the host file system sees it, so bytes can be read and written without
  // TFileDB.
  std::filesystem::path UnixPathOf(const std::string& name) const {
    return prefix_.DriveC() / name;
  }
  std::string FileBytes(const std::string& name) const {
    return testing::TempFolder::ReadFile(UnixPathOf(name));
  }
  void WriteBytes(const std::string& name, const std::string& bytes) {
    prefix_.WriteFile(name, bytes);
  }

  // Each test gets its own prefix, so file names can repeat across tests.
  testing::TestPrefix prefix_;
};

TEST_F(FileDBTest, NewFileIsTheBareHeader) {
  {
    // The scope closes the database before its bytes are read.
    TFileDB db(prefix_.GetMachine(), PathOf("new.Dek"));
    EXPECT_EQ(db.TableCount(), 0);
    EXPECT_EQ(db.GetIdent(), "");
    EXPECT_EQ(db.GetPeriodText(), "");
    EXPECT_FALSE(db.IsReadOnly());
  }
  // A new file is exactly the 2048-byte header: a length-prefixed signature, fixed bytes from 32,
  // zeros elsewhere, and a table count of 0.
  std::string expected(2048, '\0');
  const std::string signature = "Velmora Database V2.0";
  expected[0] = static_cast<char>(signature.size());
  expected.replace(1, signature.size(), signature);
  expected.replace(32, 8, std::string("\xA4\xE7\xFC\x07\x02\x00\x00\x00", 8));
  EXPECT_EQ(FileBytes("new.Dek"), expected);
}

TEST_F(FileDBTest, OpeningChecksMagicSignatureAndTableCount) {
  std::string header(2048, '\0');
  // The signature differs in case and in its trailing text from the one written, and the file
  // still opens; only a changed letter, as in the cases below, is refused.
  const std::string signature = "velmora database V3.1";
  header[0] = static_cast<char>(signature.size());
  header.replace(1, signature.size(), signature);
  header.replace(32, 4, std::string("\xA4\xE7\xFC\x07", 4));
  WriteBytes("lower.Dek", header);
  EXPECT_EQ(TFileDB(prefix_.GetMachine(), PathOf("lower.Dek")).TableCount(), 0);

  const auto patched = [&](size_t at, const std::string& bytes) {
    std::string copy = header;
    copy.replace(at, bytes.size(), bytes);
    return copy;
  };
  // 0xF7 is 247, one more than the limit.
  const struct {
    const char* what;
    std::string bytes;
  } invalid[] = {
      {"magic", patched(32, "\xA5")},
      {"signature", patched(1, "Velnora")},
      {"table count above 246", patched(40, std::string("\xF7\x00\x00\x00", 4))},
      {"negative table count", patched(40, std::string("\xFF\xFF\xFF\xFF", 4))},
      {"shorter than a header", header.substr(0, 20)},
      {"empty file", ""},
  };
  for (const auto& c : invalid) {
    WriteBytes("bad.Dek", c.bytes);
    EXPECT_EQ(ErrorOf([&] { TFileDB db(prefix_.GetMachine(), PathOf("bad.Dek")); }),
              Gbk("无效的Velmora数据库文件格式"))
        << c.what;
    EXPECT_EQ(FileBytes("bad.Dek"), c.bytes) << c.what;  // left as it was
  }
  // A path under folders that do not exist cannot be created.
  EXPECT_THROW(TFileDB(prefix_.GetMachine(), PathOf("no\\such\\x.Dek")), EFCreateError);
}

TEST_F(FileDBTest, TableBlobLayout) {
  auto matrix = PriceTable(3);
  // A separate table, because writing moves the given matrix to its end.
  const Bytes form = StreamForm(*PriceTable(3));
  {
    TFileDB db(prefix_.GetMachine(), PathOf("blob.Dek"));
    // WriteTable returns the matrix it was given.
    EXPECT_EQ(&db.WriteTable("TXXJ", *matrix), matrix.get());
    EXPECT_TRUE(matrix->Eof());
  }
  const std::string file = FileBytes("blob.Dek");
  ASSERT_GT(file.size(), 2048u + 13);
  EXPECT_EQ(U32At(file, 40), 1u);                  // table count
  EXPECT_EQ(U32At(file, 76), 2048u);               // slot 0 offset
  // Slot 0's size covers the whole blob, up to the end of the file.
  EXPECT_EQ(U32At(file, 80), file.size() - 2048);  // slot 0 size
  EXPECT_EQ(U32At(file, 2044), 3u);                // rows written
  EXPECT_EQ(U32At(file, 2048), 0x77FCE7ADu);       // blob magic
  EXPECT_EQ(U32At(file, 2052), form.size());       // content size
  // The name is a length byte of 4 followed by the scrambled name, ending at 2060.
  EXPECT_EQ(file.substr(2056, 5), std::string("\x04", 1) + ScrambleText("TXXJ"));
  EXPECT_EQ(file.substr(2061, 2), "\x78\x01");  // zlib header of level 1
  Bytes inflated(form.size());
  uLongf inflatedSize = inflated.size();
  // Plain zlib inflation of the rest of the blob must give the stream form.
  ASSERT_EQ(uncompress(inflated.data(), &inflatedSize,
                       reinterpret_cast<const Bytef*>(file.data() + 2061), file.size() - 2061),
            Z_OK);
  EXPECT_EQ(inflated, form);
}

TEST_F(FileDBTest, WrittenTablesReadBackWholeAndRewriteToTheSameBytes) {
  // Two files given the same writes must come out byte-identical, so nothing in the file varies
  // from run to run.
  for (const char* name : {"a.Dek", "b.Dek"}) {
    TFileDB db(prefix_.GetMachine(), PathOf(name));
    db.SetIdent("Dek");
    // The padded name is trimmed but keeps its case, as TableName(0) shows.
    db.WriteTable("  Tgljzm ", *PriceTable(5));
    db.WriteTable("TXXJ", *PriceTable(2, 100));
    TMatrix empty;
    empty.AddColumn<TMBlobColumn>("DATA");
    db.WriteTable("TEMPTY", empty);
  }
  EXPECT_EQ(FileBytes("a.Dek"), FileBytes("b.Dek"));

  TFileDB db(prefix_.GetMachine(), PathOf("a.Dek"));
  ASSERT_EQ(db.TableCount(), 3);
  EXPECT_EQ(db.TableName(0), "Tgljzm");
  // An index out of range gives an empty name rather than raising.
  EXPECT_EQ(db.TableName(-1), "");
  EXPECT_EQ(db.TableName(3), "");
  EXPECT_EQ(db.IndexOfTable("txxj"), 1);
  EXPECT_EQ(db.IndexOfTable("TNONE"), -1);
  // An unknown name reads as null, not as an error.
  EXPECT_EQ(db.ReadTable("TNONE"), nullptr);
  EXPECT_EQ(db.GetIdent(), "Dek");

  auto table = db.ReadTable("TGLJZM");
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->RowCount(), 5);
  EXPECT_EQ(table->CurrentRow(), 0);
  table->Next();
  EXPECT_EQ(table->Columns(0).GetAsInteger(), 2);
  EXPECT_EQ(table->Columns(1).GetAsFloat(), 2.5);
  EXPECT_EQ(table->Columns(2).GetAsString(), Gbk("水泥") + "1");
  EXPECT_EQ(StreamForm(*table), StreamForm(*PriceTable(5)));
  auto empty = db.ReadTable("tempty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->RowCount(), 0);
  EXPECT_EQ(empty->ColumnCount(), 1);
}

TEST_F(FileDBTest, ReplacingATableMovesItToTheEndWithoutAGap) {
  TFileDB db(prefix_.GetMachine(), PathOf("r.Dek"));
  db.WriteTable("A", *PriceTable(4));
  db.WriteTable("B", *PriceTable(6));
  const std::string before = FileBytes("r.Dek");
  const uint32_t sizeA = U32At(before, 80), sizeB = U32At(before, 88);
  // "a" matches "A" regardless of case, so A's slot is removed and the new blob is appended under
  // the name as given.
  db.WriteTable("a", *PriceTable(10));
  ASSERT_EQ(db.TableCount(), 2);
  EXPECT_EQ(db.TableName(0), "B");
  EXPECT_EQ(db.TableName(1), "a");
  const std::string after = FileBytes("r.Dek");
  EXPECT_EQ(U32At(after, 76), 2048u);  // B moved down into A's place
  // The new A starts right after B, at 2048 + sizeB.
  EXPECT_EQ(U32At(after, 84), 2048u + sizeB);
  EXPECT_EQ(after.size(), 2048u + sizeB + U32At(after, 88));
  // B's blob moved down unchanged.
  EXPECT_EQ(after.substr(2048, sizeB), before.substr(2048 + sizeA, sizeB));
  // 4 + 6 + 10 = 20: every write adds its rows, including the write of a table that was later
  // replaced.
  EXPECT_EQ(db.RowsWritten(), 20u);
  EXPECT_EQ(db.ReadTable("A")->RowCount(), 10);
}

TEST_F(FileDBTest, DeletingCompactsTheFileAndTheDirectory) {
  TFileDB db(prefix_.GetMachine(), PathOf("d.Dek"));
  db.WriteTable("T1", *PriceTable(3));
  db.WriteTable("T2", *PriceTable(4));
  db.WriteTable("T3", *PriceTable(5));
  const std::string before = FileBytes("d.Dek");
  // The blob sizes of T1, T2 and T3, from the slots at 80, 88 and 96.
  const uint32_t size1 = U32At(before, 80), size2 = U32At(before, 88), size3 = U32At(before, 96);

  const std::string untouched = FileBytes("d.Dek");
  // An unknown name returns false and writes nothing.
  EXPECT_FALSE(db.DeleteTable("T9"));
  EXPECT_EQ(FileBytes("d.Dek"), untouched);

  // T2 and T3 move down by size1, and the directory shifts up by one slot.
  EXPECT_TRUE(db.DeleteTable("t1"));
  std::string after = FileBytes("d.Dek");
  EXPECT_EQ(U32At(after, 40), 2u);
  EXPECT_EQ(U32At(after, 76), 2048u);
  EXPECT_EQ(U32At(after, 80), size2);
  EXPECT_EQ(U32At(after, 84), 2048u + size2);
  EXPECT_EQ(U32At(after, 88), size3);
  EXPECT_EQ(after.size(), before.size() - size1);
  EXPECT_EQ(after.substr(2048), before.substr(2048 + size1));

  EXPECT_TRUE(db.DeleteTable("T3"));  // the last one: the file only shrinks
  after = FileBytes("d.Dek");
  EXPECT_EQ(after.size(), 2048u + size2);
  EXPECT_EQ(after.substr(2048), before.substr(2048 + size1, size2));
  EXPECT_EQ(db.TableCount(), 1);
  EXPECT_EQ(db.ReadTable("T2")->RowCount(), 4);
  // 3 + 4 + 5 = 12 even after two deletions.
  EXPECT_EQ(db.RowsWritten(), 12u);  // never decreases
}

TEST_F(FileDBTest, AtMost246Tables) {
  TFileDB db(prefix_.GetMachine(), PathOf("full.Dek"));
  TMatrix small;
  small.AddColumn<TMIntColumn>("N");
  for (int i = 0; i < 246; ++i) db.WriteTable("T" + std::to_string(i), small);
  const std::string before = FileBytes("full.Dek");
  // The 247th table is refused before any byte is written.
  EXPECT_EQ(ErrorOf([&] { db.WriteTable("ONEMORE", small); }), Gbk("存储表已经达到最大个数！"));
  EXPECT_EQ(FileBytes("full.Dek"), before);
  EXPECT_EQ(db.TableCount(), 246);
  small.Append();
  // Replacing a stored name is still allowed at the limit, and the table moves to the last slot,
  // 245.
  db.WriteTable("T0", small);
  EXPECT_EQ(db.TableName(245), "T0");
  EXPECT_EQ(db.ReadTable("T0")->RowCount(), 1);
  EXPECT_EQ(TFileDB(prefix_.GetMachine(), PathOf("full.Dek")).TableCount(), 246);
}

TEST_F(FileDBTest, IdentPeriodAndRowsWrittenPersist) {
  {
    TFileDB db(prefix_.GetMachine(), PathOf("h.nxxj"));
    db.SetIdent("102013456789XY");  // 12 or more characters: the first 11 are kept
    db.SetPeriodText("45292,45322");
    auto table = PriceTable(10);
    db.WriteTable("TXXJ", *table);
    db.WriteTable("TXXJ", *table);
  }
  const std::string file = FileBytes("h.nxxj");
  // The length byte 0x0B is 11, followed by the 11 kept characters, 12 bytes from offset 44.
  EXPECT_EQ(file.substr(44, 12), std::string("\x0B") + "10201345678");
  // The period text at 56 uses the same length prefix but is stored scrambled by ScramblePeriod.
  EXPECT_EQ(file.substr(56, 12), std::string("\x0B") + ScramblePeriod("45292,45322"));
  EXPECT_EQ(ScramblePeriod("45"), std::string({'4' ^ 'Q', '5' ^ 'w'}));
  // Two writes of 10 rows give 20.
  EXPECT_EQ(U32At(file, 2044), 20u);
  TFileDB db(prefix_.GetMachine(), PathOf("h.nxxj"));
  EXPECT_EQ(db.GetIdent(), "10201345678");
  EXPECT_EQ(db.GetPeriodText(), "45292,45322");
  EXPECT_EQ(db.RowsWritten(), 20u);
}

TEST_F(FileDBTest, DamagedTablesReadAsAbsentWhileOthersRead) {
  {
    TFileDB db(prefix_.GetMachine(), PathOf("good.Dek"));
    db.WriteTable("T1", *PriceTable(3));
    db.WriteTable("T2", *PriceTable(4));
  }
  const std::string good = FileBytes("good.Dek");
  // Slot 1's offset, at 84, is where T2's blob begins; each case damages only T2 or its slot.
  const uint32_t blob = U32At(good, 84);  // T2's blob
  const auto patched = [&](size_t at, const std::string& bytes) {
    std::string copy = good;
    copy.replace(at, bytes.size(), bytes);
    return copy;
  };
  // The value's four bytes in memory order.
  const auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"blob magic", patched(blob, "\xAE")},
      {"content size zero", patched(blob + 4, u32(0))},
      {"negative content size", patched(blob + 4, u32(0x80000000u))},
      {"content size beyond any inflation", patched(blob + 4, u32(0x7FFFFFFFu))},
      {"content size larger than the data", patched(blob + 4, u32(U32At(good, blob + 4) + 1))},
      {"corrupt compressed data", patched(blob + 20, std::string(8, '\x55'))},
      {"slot beyond the file", patched(84, u32(0xFFFFFF00u))},
      {"slot size beyond the file", patched(88, u32(0x7FFFFFFFu))},
      {"slot smaller than a blob header", patched(88, u32(5))},
      {"name longer than the blob", patched(blob + 8, "\xFF")},
      {"cut file", good.substr(0, good.size() - 10)},
  };
  for (const auto& c : cases) {
    WriteBytes("bad.Dek", c.bytes);
    TFileDB db(prefix_.GetMachine(), PathOf("bad.Dek"));
    // The directory stays readable, so the count is still 2; T2 reads as null while T1 reads
    // whole.
    ASSERT_EQ(db.TableCount(), 2) << c.what;
    EXPECT_EQ(db.ReadTable(db.TableName(1)), nullptr) << c.what;
    auto other = db.ReadTable("T1");
    ASSERT_NE(other, nullptr) << c.what;
    EXPECT_EQ(other->RowCount(), 3) << c.what;
  }
}

TEST_F(FileDBTest, AStreamFormThatFailsToLoadReadsAsAbsent) {
  // A well-compressed blob whose content is not a table.
  { TFileDB created(prefix_.GetMachine(), PathOf("x.Dek")); }
  std::string header = FileBytes("x.Dek");
  const std::string content = "not a table stream";
  Bytes compressed(compressBound(content.size()));
  uLongf compressedSize = compressed.size();
  ASSERT_EQ(compress2(compressed.data(), &compressedSize,
                      reinterpret_cast<const Bytef*>(content.data()), content.size(), 1),
            Z_OK);
  // A blob assembled by hand: magic, content size, name length and scrambled name, then zlib data
  // at level 1.
  std::string blob = std::string("\xAD\xE7\xFC\x77", 4);
  const uint32_t contentSize = static_cast<uint32_t>(content.size());
  blob += std::string(reinterpret_cast<const char*>(&contentSize), 4);
  blob += std::string("\x01", 1) + ScrambleText("X");
  blob += std::string(reinterpret_cast<const char*>(compressed.data()), compressedSize);
  // One directory slot at 76 and 80 points to the blob placed right after the header.
  const uint32_t count = 1, offset = 2048, size = static_cast<uint32_t>(blob.size());
  header.replace(40, 4, std::string(reinterpret_cast<const char*>(&count), 4));
  header.replace(76, 4, std::string(reinterpret_cast<const char*>(&offset), 4));
  header.replace(80, 4, std::string(reinterpret_cast<const char*>(&size), 4));
  WriteBytes("x.Dek", header + blob);
  TFileDB db(prefix_.GetMachine(), PathOf("x.Dek"));
  EXPECT_EQ(db.TableName(0), "X");
  // Inflation succeeds but the content fails to load as a table, so the read gives null.
  EXPECT_EQ(db.ReadTable("X"), nullptr);
}

}  // namespace
}  // namespace xxj

namespace xxj {
namespace {

TEST_F(FileDBTest, AFileThatCannotBeWrittenOpensReadOnlyAndRefusesWrites) {
  {
    TFileDB db(prefix_.GetMachine(), PathOf("ro.Dek"));
    db.WriteTable("T1", *PriceTable(2));
  }
  const std::string before = FileBytes("ro.Dek");
  testing::FaultyMachine faulty(prefix_.GetMachine());
  // Every open that asks for more than read access then fails with "Access denied".
  faulty.refuseWriteAccess = true;
  TFileDB db(faulty, PathOf("ro.Dek"));
  // The database still opens, but read-only.
  EXPECT_TRUE(db.IsReadOnly());
  EXPECT_EQ(db.ReadTable("T1")->RowCount(), 2);
  const std::string error = ErrorOf([&] { db.WriteTable("T2", *PriceTable(1)); });
  // The error names the file.
  EXPECT_NE(error.find("ro.Dek"), std::string::npos) << error;
  EXPECT_EQ(FileBytes("ro.Dek"), before);
  // A new file cannot be created without write access.
  EXPECT_THROW(TFileDB(faulty, PathOf("new.Dek")), EFCreateError);
}

TEST_F(FileDBTest, AFailedWriteIsReportedAndLeavesNoPartialTable) {
  testing::FaultyMachine faulty(prefix_.GetMachine());
  faulty.writeBudget = 2048 + 64;  // the header and a little more
  TFileDB db(faulty, PathOf("full.Dek"));
  const std::string error = ErrorOf([&] { db.WriteTable("TXXJ", *PriceTable(50)); });
  EXPECT_NE(error.find("full.Dek"), std::string::npos) << error;
  // The failed write adds no table.
  EXPECT_EQ(db.TableCount(), 0);
  EXPECT_EQ(FileBytes("full.Dek").size(), 2048u);  // the partial blob was cut off again
  // Reopening shows that the header on disk still lists no tables.
  EXPECT_EQ(TFileDB(faulty, PathOf("full.Dek")).TableCount(), 0);
}

// Replacing a table writes the new blob before the old one is retired: when
// the disk fills up halfway through the new one, the old table is still there.
TEST_F(FileDBTest, AReplacementThatFailsKeepsTheTableItReplaces) {
  uint32_t otherSize = 0;
  {
    TFileDB db(prefix_.GetMachine(), PathOf("keep.Dek"));
    db.WriteTable("TXXJ", *PriceTable(40));
    db.WriteTable("TGLJZM", *PriceTable(3));
    // The size of TGLJZM, the table that moves down when TXXJ is retired.
    otherSize = db.TableSize(1);
  }
  const std::string before = FileBytes("keep.Dek");
  const std::function<void(TFileDB&)> replacements[] = {
      [](TFileDB& db) { db.WriteTable("txxj", *PriceTable(500)); },
      [](TFileDB& db) {
        const Bytes form = StreamForm(*PriceTable(500));
        db.WriteTableForm("txxj", form.data(), static_cast<int64_t>(form.size()), 500);
      },
  };
  testing::FaultyMachine faulty(prefix_.GetMachine());
  for (const auto& replace : replacements) {
    // Room for retiring the old table (moving the other one down and the
    // header), not for the new blob.
    faulty.writeBudget = 2048 + otherSize + 16;
    // Each replacement opens the database anew and starts from a fresh budget.
    TFileDB db(faulty, PathOf("keep.Dek"));
    EXPECT_THROW(replace(db), Exception);
    EXPECT_EQ(db.TableCount(), 2);
    ASSERT_TRUE(db.ReadTable("TXXJ"));
    EXPECT_EQ(db.ReadTable("TXXJ")->RowCount(), 40);
    // The whole file is unchanged.
    EXPECT_TRUE(FileBytes("keep.Dek") == before);
  }
}

// A table stored from its stream form gives the same file as a whole write;
// one stored through a table writer, compressed on another thread, too. A
// file that fills up leaves no partial table behind.
TEST_F(FileDBTest, TablesStoredFromTheirFormsMatchWholeWrites) {
  {
    TFileDB whole(prefix_.GetMachine(), PathOf("whole.Dek"));
    TFileDB forms(prefix_.GetMachine(), PathOf("forms.Dek"));
    TFileDB written(prefix_.GetMachine(), PathOf("writer.Dek"));
    TTableWriter writer(written);
    // Small forms are compressed in turn, large ones on a thread: a small
    // one after a large one still comes after it.
    for (int rows : {0, 3, 30000, 40000, 2000}) {
      const std::string name = "T" + std::to_string(rows);
      whole.WriteTable(name, *PriceTable(rows));
      const Bytes form = StreamForm(*PriceTable(rows));
      forms.WriteTableForm(name, form.data(), static_cast<int64_t>(form.size()),
                           static_cast<uint32_t>(rows));
      auto stream = std::make_unique<TMemStream>();
      stream->WriteBuffer(form.data(), static_cast<int64_t>(form.size()));
      // The padded names are trimmed the same way WriteTable trims them.
      writer.Add(" " + name + " ", std::move(stream), static_cast<uint32_t>(rows));
    }
    // Flush waits for pending compressions and stores the tables in the order they were added.
    writer.Flush();
    // Equal counters show that the writer passes each table's row count through.
    EXPECT_EQ(whole.RowsWritten(), written.RowsWritten());
  }
  // The scope closed all three databases before their bytes are compared.
  EXPECT_TRUE(FileBytes("whole.Dek") == FileBytes("forms.Dek"));
  EXPECT_TRUE(FileBytes("whole.Dek") == FileBytes("writer.Dek"));

  testing::FaultyMachine faulty(prefix_.GetMachine());
  faulty.writeBudget = 2048 + 64;
  TFileDB full(faulty, PathOf("full.Dek"));
  const Bytes form = StreamForm(*PriceTable(30000));
  const std::string fullError = ErrorOf(
      [&] { full.WriteTableForm("TXXJ", form.data(), static_cast<int64_t>(form.size()), 30000); });
  EXPECT_NE(fullError.find("full.Dek"), std::string::npos) << fullError;
  EXPECT_EQ(full.TableCount(), 0);
  EXPECT_EQ(FileBytes("full.Dek").size(), 2048u);

  // Through a table writer the failure reaches the caller as well.
  TTableWriter fullWriter(full);
  auto stream = std::make_unique<TMemStream>();
  stream->WriteBuffer(form.data(), static_cast<int64_t>(form.size()));
  fullWriter.Add("TXXJ", std::move(stream), 30000);
  // The store's failure is raised from Flush.
  const std::string writerError = ErrorOf([&] { fullWriter.Flush(); });
  EXPECT_NE(writerError.find("full.Dek"), std::string::npos) << writerError;
  EXPECT_EQ(full.TableCount(), 0);
  EXPECT_EQ(FileBytes("full.Dek").size(), 2048u);
}

// A table compressed ahead of its turn, large on a thread or small when it
// is stored, still lands in its place: the file is the same.
TEST_F(FileDBTest, ATablePreparedAheadIsStoredInItsTurn) {
  const std::vector<int> run = {0, 3, 30000, 40000, 2000};
  const auto formOf = [](int rows) {
    const Bytes form = StreamForm(*PriceTable(rows));
    auto stream = std::make_unique<TMemStream>();
    stream->WriteBuffer(form.data(), static_cast<int64_t>(form.size()));
    return stream;
  };
  {
    TFileDB whole(prefix_.GetMachine(), PathOf("whole.Dek"));
    for (const int rows : run) whole.WriteTable("T" + std::to_string(rows), *PriceTable(rows));
  }
  // Per the comment above, 40000 rows are compressed on a thread and 3 rows when the table is
  // stored.
  for (const int ahead : {40000, 3}) {
    SCOPED_TRACE(ahead);
    const std::string file = "ahead" + std::to_string(ahead) + ".Dek";
    {
      TFileDB written(prefix_.GetMachine(), PathOf(file));
      TTableWriter writer(written);
      // Prepare starts compressing one table without storing it.
      writer.Prepare("T" + std::to_string(ahead), formOf(ahead), static_cast<uint32_t>(ahead));
      // T0 was never prepared, so AddPrepared raises.
      EXPECT_THROW(writer.AddPrepared("T0"), Exception);
      for (const int rows : run) {
        const std::string name = "T" + std::to_string(rows);
        // The prepared table is added at its own place in the run order.
        if (rows == ahead)
          writer.AddPrepared(name);
        else
          writer.Add(name, formOf(rows), static_cast<uint32_t>(rows));
      }
      writer.Flush();
    }
    // Same bytes as the direct writes made in run order.
    EXPECT_TRUE(FileBytes("whole.Dek") == FileBytes(file));
  }
}

// A table its compression thread cannot store fails the flush that waits for
// it, and nothing of it reaches the file: a save must not pass with an empty
// table in place of the prices.
TEST_F(FileDBTest, ATableWriterRaisesWhatItsCompressionThreadRaised) {
  TFileDB db(prefix_.GetMachine(), PathOf("big.Dek"));
  TTableWriter writer(db);
  // A form past the format's 2 GB limit is refused while it is compressed;
  // its pages are never touched, so it takes no memory.
  auto form = std::make_unique<TMemStream>();
  // Extend sets the size one byte past INT32_MAX without writing any bytes.
  form->Extend(int64_t{INT32_MAX} + 1);
  writer.Add("TBIG", std::move(form), 1);
  // Flush raises the thread's error, and the error names the table.
  const std::string error = ErrorOf([&] { writer.Flush(); });
  EXPECT_NE(error.find("TBIG"), std::string::npos) << error;
  // Nothing of the refused table was stored.
  EXPECT_EQ(db.TableCount(), 0);
}

}  // namespace
}  // namespace xxj

namespace xxj {
namespace {

// Every byte of a small library damaged in turn: opening may refuse the file,
// but reading its tables never raises and never touches memory it should not
// (the sanitizer build checks the latter).
TEST_F(FileDBTest, DamageAtAnyByteNeverMakesReadingRaise) {
  {
    TFileDB db(prefix_.GetMachine(), PathOf("lib.Dek"));
    db.WriteTable("T1", *PriceTable(3));
    db.WriteTable("T2", *PriceTable(2));
  }
  const std::string good = FileBytes("lib.Dek");
  // The header's directory and every blob byte; the rest of the header is zeros.
  std::vector<size_t> positions;
  // Offsets 0–99 cover the signature, magic, count, ident, period and the first three slots;
  // offsets from 2040 cover the counter at 2044 and every blob.
  for (size_t i = 0; i < 100; ++i) positions.push_back(i);
  for (size_t i = 2040; i < good.size(); ++i) positions.push_back(i);
  int opened = 0;
  for (const size_t at : positions) {
    // Flips the low bit, or every bit of the byte.
    for (const uint8_t mask : {0x01, 0xFF}) {
      std::string bytes = good;
      bytes[at] = static_cast<char>(bytes[at] ^ mask);
      WriteBytes("bad.Dek", bytes);
      try {
        TFileDB db(prefix_.GetMachine(), PathOf("bad.Dek"));
        ++opened;
        for (int i = 0; i < db.TableCount(); ++i) {
          std::unique_ptr<TMatrix> table;
          // A read may return null, but it must not raise.
          EXPECT_NO_THROW(table = db.ReadTable(db.TableName(i))) << at;
          if (table) {
            // A damaged table cannot have more rows than the 3 that T1 holds.
            EXPECT_LE(table->RowCount(), 3) << at;
          }
        }
      } catch (const Exception& e) {
        // Opening may raise only the invalid-format message.
        EXPECT_EQ(e.Message(), Gbk("无效的Velmora数据库文件格式")) << at;
      }
    }
  }
  // At least some damaged files still open, so the reading part actually runs.
  EXPECT_GT(opened, 0);
}

}  // namespace
}  // namespace xxj
