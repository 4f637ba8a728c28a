/*
 * Checks a file database for damage that would make saving it lose data. FindDirectoryDamage uses
 * only the directory and the file size. FindTableDamage inflates and parses one table.
 * FindDatabaseDamage runs the first, then each table, and stops at the first finding. DamageText
 * turns a finding's kind, table and GBK detail into one message.
 */
#include "filedb/DatabaseDamage.h"

#include <algorithm>
#include <vector>

#include "filedb/MatrixData.h"
#include "filedb/MemStream.h"
#include "filedb/VelDatabase.h"
#include "support/base/LittleEndian.h"
#include "support/base/NumberText.h"
#include "support/base/TextEncoding.h"
#include "support/base/TextRoutines.h"

namespace xxj {

namespace {

// The stream form's head: an 8-byte signature, a 2-byte version, then the
// form's end offset.
constexpr int64_t kFormEndOffsetAt = 10;

DatabaseDamage Damage(DatabaseDamage::Kind kind, std::string table, std::string detail) {
  return {kind, std::move(table), std::move(detail)};
}

std::string Ordinal(int index) {
  // Names a table by its position, counting from 1, because its name may be the damaged part.
  return Gbk("第") + IntToStr(index + 1) + Gbk("个表");
}

// The host application names its tables with short ASCII codes; a name with
// any other byte is a name whose bytes were damaged.
bool IsTableName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    // Accepts printable ASCII only, bytes 0x20 to 0x7E.
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
  });
}

struct Extent {
  int index;
  int64_t begin;
  int64_t end;
};

// The row records of a form a matrix loaded: exactly the announced count,
// each ending after its start, the last one where the form ends.
bool RowChainIsWhole(const uint8_t* form, int64_t size, const TMatrix& matrix) {
  // The row count is the last four bytes of the head; each row record is a marker byte followed by
  // a four-byte end offset.
  const int64_t headSize = matrix.StreamHeadSize();
  if (size < headSize || LoadLE<uint32_t>(form + kFormEndOffsetAt) != size) return false;
  const auto count = LoadLE<uint32_t>(form + headSize - 4);
  if (count != static_cast<uint32_t>(matrix.RowCount())) return false;
  int64_t at = headSize;
  for (uint32_t r = 0; r < count; ++r) {
    if (size - at < 5 || form[at] != kRowRecordMarker) return false;
    const int64_t end = LoadLE<uint32_t>(form + at + 1);
    // An end before at + 5 would not move past the record's own marker and offset.
    if (end < at + 5 || end > size) return false;
    at = end;
  }
  // With a 40-byte head, two rows ending at 60 and 75, and a form of 75 bytes, the chain is whole;
  // a form of 80 bytes leaves 5 bytes outside every row.
  return at == size;
}

}  // namespace

std::string DamageText(const DatabaseDamage& damage) {
  switch (damage.kind) {
    case DatabaseDamage::Kind::Truncated:
      return Gbk("文件不完整（被截断），") + damage.detail;
    case DatabaseDamage::Kind::TableList:
      return Gbk("表目录损坏：") + damage.detail;
    case DatabaseDamage::Kind::TableName:
      return Gbk("表名损坏：") + damage.detail;
    case DatabaseDamage::Kind::Blob:
      return Gbk("表") + damage.table + Gbk("的数据损坏：") + damage.detail;
    case DatabaseDamage::Kind::Form:
      return Gbk("表") + damage.table + Gbk("的结构损坏：") + damage.detail;
    case DatabaseDamage::Kind::Rows:
      return Gbk("表") + damage.table + Gbk("的行数据损坏：") + damage.detail;
  }
  return damage.detail;
}

std::optional<DatabaseDamage> FindDirectoryDamage(const TFileDB& db) {
  using Kind = DatabaseDamage::Kind;
  const int64_t fileSize = db.FileSize();
  if (fileSize < TFileDB::kHeaderSize)
    return Damage(Kind::Truncated, {}, Gbk("文件短于2048字节的文件头"));
  std::vector<Extent> extents;
  for (int i = 0; i < db.TableCount(); ++i) {
    const int64_t begin = db.TableOffset(i);
    const int64_t end = begin + db.TableSize(i);
    // A table must start after the header, and an extent shorter than 9 bytes is rejected.
    if (begin < TFileDB::kHeaderSize || end - begin < 9)
      return Damage(Kind::TableList, {}, Ordinal(i) + Gbk("的位置无效"));
    extents.push_back({i, begin, end});
  }
  // Sorted by offset, so tables that are neighbours in the file are compared rather than directory
  // neighbours.
  std::sort(extents.begin(), extents.end(),
            [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
  // The blobs lie one after another from the end of the header to the end
  // of the file; a gap, an overlap or a tail means the directory no longer
  // describes the file.
  int64_t expected = TFileDB::kHeaderSize;
  for (const Extent& extent : extents) {
    if (extent.begin < expected)
      return Damage(Kind::TableList, {}, Ordinal(extent.index) + Gbk("与另一个表的位置重叠"));
    if (extent.begin > expected)
      return Damage(Kind::TableList, {}, Ordinal(extent.index) + Gbk("之前有不属于任何表的数据"));
    expected = extent.end;
  }
  // With header size H and tables at H to H+900 and H+900 to H+1400, a file of H+1500 bytes has a
  // 100-byte tail, and one of H+1300 bytes lacks 100.
  if (expected > fileSize)
    return Damage(Kind::Truncated, {},
                  Gbk("文件末尾缺少") + IntToStr(expected - fileSize) + Gbk("字节"));
  if (expected < fileSize)
    return Damage(Kind::TableList, {}, Gbk("文件末尾有不属于任何表的数据"));
  for (int i = 0; i < db.TableCount(); ++i) {
    const std::string name = db.TableName(i);
    if (!IsTableName(name))
      return Damage(Kind::TableName, {}, Ordinal(i) + Gbk("的表名不是有效的表名"));
    // The lookup by name lands on another slot when an earlier table carries the same name.
    if (db.IndexOfTable(name) != i)
      return Damage(Kind::TableName, name, Gbk("两个表同名：") + name);
  }
  return std::nullopt;
}

std::optional<DatabaseDamage> FindTableDamage(TFileDB& db, int index, const FormVouch& vouch,
                                              TMemStream* formOut) {
  using Kind = DatabaseDamage::Kind;
  const std::string name = db.TableName(index);
  TMemStream blob;
  TMemStream ownForm;
  // Inflates into the caller's stream when one is given, so it receives the form even when a later
  // check finds damage.
  TMemStream& form = formOut ? *formOut : ownForm;
  bool exact = false;
  if (!db.ReadTableBlob(name, blob) || !TFileDB::InflateBlob(blob.Memory(), blob.Size(), form, &exact))
    return Damage(Kind::Blob, name, Gbk("压缩数据无法解开"));
  // exact is false when the compressed data ran short or left bytes over.
  if (!exact) return Damage(Kind::Blob, name, Gbk("压缩数据不完整或有多余的字节"));
  // Frees the compressed copy before parsing, so only the form stays in memory.
  blob.Clear();
  // A vouched form skips both parsing and the row chain check.
  if (vouch && vouch(name, form.Memory(), form.Size())) return std::nullopt;
  TMatrix matrix;
  try {
    form.SetPosition(0);
    matrix.LoadFromStream(form);
  } catch (const std::exception&) {
    return Damage(Kind::Form, name, Gbk("无法读出表头或列"));
  }
  if (!RowChainIsWhole(form.Memory(), form.Size(), matrix))
    return Damage(Kind::Rows, name, Gbk("行数与表头不符或行记录不完整"));
  return std::nullopt;
}

std::optional<DatabaseDamage> FindDatabaseDamage(TFileDB& db, const FormVouch& vouch) {
  // The directory is checked first, so table offsets are trusted only after it passes.
  if (auto damage = FindDirectoryDamage(db)) return damage;
  for (int i = 0; i < db.TableCount(); ++i)
    if (auto damage = FindTableDamage(db, i, vouch)) return damage;
  return std::nullopt;
}

}  // namespace xxj
