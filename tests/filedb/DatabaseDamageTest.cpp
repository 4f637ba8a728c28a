/*
 * Tests FindDatabaseDamage, which checks a file database and returns the damage it finds as a
 * kind, the table involved and a detail text, or nullopt when the file is whole. The fixture
 * writes three tables once through TFileDB and keeps the file's bytes. Most cases copy those
 * bytes, corrupt them at offsets read from the file's own table directory, write them as case.Dek
 * and open it again. Other cases damage a table's stream form before it is compressed, plant a
 * duplicate table name, or pass a vouch callback that refuses every table.
 */
#include "filedb/DatabaseDamage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "filedb/MatrixData.h"
#include "filedb/MemStream.h"
#include "filedb/VelDatabase.h"
#include "platform/Machine.h"
#include "support/base/TextEncoding.h"
#include "testutil/TempFolder.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

using Kind = DatabaseDamage::Kind;

// IDs run 1..rows and names carry the row index, so every row differs and the blob grows with
// rows; TXXJ's 40 rows give the largest blob.
std::unique_ptr<TMatrix> Table(int rows) {
  auto matrix = std::make_unique<TMatrix>();
  TMColumn& key = matrix->AddColumn<TMIntColumn>("ID");
  TMColumn& name = matrix->AddColumn<TMStringColumn>("ZMMC");
  for (int i = 0; i < rows; ++i) {
    matrix->Append();
    key.SetAsInteger(i + 1);
    name.SetAsString(Gbk("水泥") + std::to_string(i));
  }
  return matrix;
}

// The matrix's uncompressed stream form, as raw bytes that cases can damage before it is written.
std::string FormOf(TMatrix& matrix) {
  TMemStream stream;
  matrix.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<size_t>(stream.Size()));
}

// memcpy reads four bytes in host byte order at any alignment; at+4 must not exceed the string's
// size, and nothing checks it.
uint32_t U32At(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

void PutU32(std::string& bytes, size_t at, uint32_t value) {
  std::memcpy(bytes.data() + at, &value, 4);
}

// Where table index's blob lies in the bytes of a file database.
size_t BlobAt(const std::string& file, int index) { return U32At(file, 76 + 8 * index); }
// Each directory entry is 8 bytes, offset then size: for TXXJ (index 1) the offset is at byte 84
// and the size at 88, the bytes the first two cases flip.
size_t BlobSize(const std::string& file, int index) { return U32At(file, 80 + 8 * index); }

class DatabaseDamageTest : public ::testing::Test {
 protected:
  // Three tables written as a save writes them: TA, TXXJ, TB.
  DatabaseDamageTest() {
    TFileDB db(prefix_.GetMachine(), "C:\\whole.Dek");
    db.WriteTable("TA", *Table(3));
    db.WriteTable("TXXJ", *Table(40));
    db.WriteTable("TB", *Table(2));
    whole_ = Read("whole.Dek");
  }
  std::string Read(const std::string& name) const {
    return testing::TempFolder::ReadFile(prefix_.DriveC() / name);
  }
  // The bytes land at the prefix's drive C as case.Dek, the file TFileDB opens as C:\case.Dek.
  std::optional<DatabaseDamage> DamageOf(const std::string& bytes) {
    prefix_.WriteFile("case.Dek", bytes);
    TFileDB db(prefix_.GetMachine(), "C:\\case.Dek");
    return FindDatabaseDamage(db);
  }

  testing::TestPrefix prefix_;
  std::string whole_;
};

TEST_F(DatabaseDamageTest, AWholeFileHasNone) {
  EXPECT_EQ(DamageOf(whole_), std::nullopt);
  // Rewriting and deleting tables keeps the blobs packed: still whole.
  {
    // Works on the case.Dek that the line above wrote. TA grows from 3 to 9 rows, so its blob
    // cannot stay in place, and the scope closes the writer before the file is checked.
    TFileDB db(prefix_.GetMachine(), "C:\\case.Dek");
    db.WriteTable("TA", *Table(9));
    db.DeleteTable("TB");
  }
  TFileDB db(prefix_.GetMachine(), "C:\\case.Dek");
  EXPECT_EQ(FindDatabaseDamage(db), std::nullopt);
}

// Each kind of damage is found, with the table it is in, and nothing of the
// file is written while looking.
TEST_F(DatabaseDamageTest, FindsEachKindOfDamageAndNamesTheTable) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    Kind kind;
    std::string table;
  };
  // Start of TXXJ's blob, the offset every blob-level case damages.
  const size_t txxj = BlobAt(whole_, 1);
  // Directory and count damage, truncation anywhere (even inside the second blob) and an
  // unreadable name report no table. Damage inside TXXJ's blob header, compressed data or checksum
  // names TXXJ.
  const std::vector<Case> cases = {
      {"a directory offset (byte 84)", [](std::string& f) { f[84] ^= 0x40; }, Kind::TableList, ""},
      {"a directory size", [](std::string& f) { f[88] ^= 0x01; }, Kind::TableList, ""},
      {"a table count one short", [](std::string& f) { f[40] = 2; }, Kind::TableList, ""},
      {"a table count one over", [](std::string& f) { f[40] = 4; }, Kind::TableList, ""},
      {"cut in the last blob", [](std::string& f) { f.resize(f.size() - 3); }, Kind::Truncated, ""},
      {"cut in the second blob",
       [&](std::string& f) { f.resize(txxj + 20); }, Kind::Truncated, ""},
      {"cut in the header", [](std::string& f) { f.resize(1000); }, Kind::Truncated, ""},
      {"a name byte", [&](std::string& f) { f[txxj + 10] ^= 0x80; }, Kind::TableName, ""},
      {"a blob's magic", [&](std::string& f) { f[txxj] ^= 0x01; }, Kind::Blob, "TXXJ"},
      {"a blob's content size", [&](std::string& f) { f[txxj + 4] ^= 0x01; }, Kind::Blob, "TXXJ"},
      {"compressed data", [&](std::string& f) { f[txxj + BlobSize(f, 1) / 2] ^= 0x10; },
       Kind::Blob, "TXXJ"},
      {"the checksum", [&](std::string& f) { f[txxj + BlobSize(f, 1) - 1] ^= 0x01; }, Kind::Blob,
       "TXXJ"},
  };
  for (const Case& c : cases) {
    std::string bytes = whole_;
    c.damage(bytes);
    const std::optional<DatabaseDamage> damage = DamageOf(bytes);
    ASSERT_TRUE(damage.has_value()) << c.what;
    EXPECT_EQ(damage->kind, c.kind) << c.what << ": " << Utf8FromGbk(DamageText(*damage));
    EXPECT_EQ(damage->table, c.table) << c.what;
    EXPECT_FALSE(damage->detail.empty()) << c.what;
    // The file on disk must still hold exactly the damaged bytes after the check.
    EXPECT_EQ(Read("case.Dek"), bytes) << c.what << ": looking wrote nothing";
  }
}

// Damage inside a stream form that compresses whole: its head, or row
// records that do not add up to what the head announces.
TEST_F(DatabaseDamageTest, FindsDamagedFormsAndRowsBehindAWholeBlob) {
  const std::string form = FormOf(*Table(4));
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    Kind kind;
  };
  // An empty table's head length marks where row records begin; the cases take the row count as
  // the head's last four bytes, and each row as a marker byte followed by a four-byte end offset.
  const size_t headSize = Table(0)->StreamHeadSize();
  const std::vector<Case> cases = {
      {"the signature", [](std::string& f) { f[1] ^= 0x01; }, Kind::Form},
      {"a row count over the rows", [&](std::string& f) { PutU32(f, headSize - 4, 5); },
       Kind::Rows},
      {"a row count under the rows", [&](std::string& f) { PutU32(f, headSize - 4, 3); },
       Kind::Rows},
      {"a row marker", [&](std::string& f) { f[headSize] = 0x11; }, Kind::Rows},
      {"a row's end beyond the next row",
       [&](std::string& f) { PutU32(f, headSize + 1, U32At(f, headSize + 1) + 2); }, Kind::Rows},
      {"an end offset short of the form",
       [](std::string& f) { PutU32(f, 10, U32At(f, 10) - 1); }, Kind::Rows},
  };
  for (const Case& c : cases) {
    std::string damaged = form;
    c.damage(damaged);
    // Each case starts from a whole file. The damaged form is written to TXXJ in a closed scope,
    // so its blob compresses correctly and the damage shows as Form or Rows rather than Blob.
    prefix_.WriteFile("case.Dek", whole_);
    {
      TFileDB db(prefix_.GetMachine(), "C:\\case.Dek");
      db.WriteTableForm("TXXJ", reinterpret_cast<const uint8_t*>(damaged.data()),
                        static_cast<int64_t>(damaged.size()), 4);
    }
    TFileDB db(prefix_.GetMachine(), "C:\\case.Dek");
    const std::optional<DatabaseDamage> damage = FindDatabaseDamage(db);
    ASSERT_TRUE(damage.has_value()) << c.what;
    EXPECT_EQ(damage->kind, c.kind) << c.what << ": " << Utf8FromGbk(DamageText(*damage));
    EXPECT_EQ(damage->table, "TXXJ") << c.what;
  }
}

// Two tables under one name: the second could never be read or written by
// its name.
TEST_F(DatabaseDamageTest, ANameTwiceIsDamage) {
  prefix_.WriteFile("case.Dek", whole_);
  {
    TFileDB db(prefix_.GetMachine(), "C:\\case.Dek");
    const std::string form = FormOf(*Table(1));
    TMemStream blob;
    // The blob carries the name TA inside it but is filed as TC, so two tables answer to TA and
    // the damage names TA.
    TFileDB::BuildTableBlob("TA", reinterpret_cast<const uint8_t*>(form.data()),
                            static_cast<int64_t>(form.size()), blob);
    db.WriteTableBlob("TC", blob.Memory(), blob.Size(), 1);
  }
  TFileDB db(prefix_.GetMachine(), "C:\\case.Dek");
  const std::optional<DatabaseDamage> damage = FindDatabaseDamage(db);
  ASSERT_TRUE(damage.has_value());
  EXPECT_EQ(damage->kind, Kind::TableName);
  EXPECT_EQ(damage->table, "TA");
}

// A form another writer made, which a quick reader does not vouch for, is
// checked the long way and found whole.
TEST_F(DatabaseDamageTest, AVouchIsTriedFirstAndItsRefusalIsNoVerdict) {
  prefix_.WriteFile("case.Dek", whole_);
  TFileDB db(prefix_.GetMachine(), "C:\\case.Dek");
  std::vector<std::string> asked;
  // Records each table it is asked about and refuses them all.
  const FormVouch refuses = [&](std::string_view table, const uint8_t*, int64_t) {
    asked.emplace_back(table);
    return false;
  };
  EXPECT_EQ(FindDatabaseDamage(db, refuses), std::nullopt);
  // Asked once per table in file order; the nullopt above shows a refusal only leads to the long
  // check.
  EXPECT_EQ(asked, (std::vector<std::string>{"TA", "TXXJ", "TB"}));
}

}  // namespace
}  // namespace xxj
