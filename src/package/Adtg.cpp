/*
 * Reads and writes ADTG tablegrams, the byte form of a recordset, to and from a Dataset. ReadAdtg
 * parses the header and metadata elements once into a Layout of columns sorted by ordinal. It then
 * decodes the row section with each entry of kReadings in turn, rebuilding the dataset's fields
 * each time, until one reading succeeds; a fallback reading must also pass CheckFallbackReading.
 * RowDecoder turns original rows, their pending changes and deletes, and pending inserts into
 * records holding the current values. WriteAdtg writes fixed header and property bytes, a
 * descriptor per field and one unchanged row per record. Every error is an Exception carrying a
 * GBK message, often with the byte offset.
 */
#include "package/Adtg.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "support/base/DayNumber.h"
#include "support/base/Errors.h"
#include "support/base/LittleEndian.h"
#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

// WriteValue and LengthPrefixedString copy values between memory and the stream in native byte
// order, which matches the stream only on a little-endian host.
static_assert(std::endian::native == std::endian::little,
              "recordset values are copied straight from little-endian bytes");

// Element tokens, [MS-ADTG] 2.2.3.14.6.
constexpr uint8_t kTokenHeader = 0x01;
constexpr uint8_t kTokenHandlerOptions = 0x02;
constexpr uint8_t kTokenResultDescriptor = 0x03;
constexpr uint8_t kTokenTableDescriptor = 0x05;
constexpr uint8_t kTokenColumnDescriptor = 0x06;
// IsRowSectionToken uses this token and the change, delete, insert and done tokens to tell where
// the metadata elements stop.
constexpr uint8_t kTokenRow = 0x07;
constexpr uint8_t kTokenChange = 0x0A;
constexpr uint8_t kTokenDelete = 0x0C;
constexpr uint8_t kTokenInsert = 0x0D;
constexpr uint8_t kTokenDone = 0x0F;
constexpr uint8_t kTokenRecordSetContext = 0x10;

// DBTYPE codes, [MS-ADTG] 2.2.1.2.
enum DbType : uint16_t {
  kDbI2 = 2,
  kDbI4 = 3,
  kDbR4 = 4,
  kDbR8 = 5,
  kDbCy = 6,
  kDbDate = 7,
  kDbBstr = 8,
  kDbBool = 11,
  kDbI1 = 16,
  kDbUi1 = 17,
  kDbUi2 = 18,
  kDbUi4 = 19,
  kDbI8 = 20,
  kDbUi8 = 21,
  kDbStr = 129,
  kDbWstr = 130,
  kDbDbDate = 133,
  kDbTimestamp = 135,
  kDbChapter = 136,
};

// DBCOLUMNFLAGS bits, [MS-ADTG] 2.2.3.14.3.6.
constexpr uint32_t kFlagWriteUnknown = 0x08;
constexpr uint32_t kFlagFixedLength = 0x10;
constexpr uint32_t kFlagNullable = 0x20;
constexpr uint32_t kFlagMaybeNull = 0x40;
constexpr uint32_t kFlagLong = 0x80;
constexpr uint32_t kFlagChapter = 0x2000;

// Column descriptor presence bits, [MS-ADTG] 2.2.3.14.3.6.
constexpr uint32_t kHasFriendlyName = 0x800000;
constexpr uint32_t kHasBaseTableOrdinal = 0x400000;
constexpr uint32_t kHasBaseColumnOrdinal = 0x200000;
constexpr uint32_t kHasBaseColumnName = 0x100000;
constexpr uint32_t kHasCalculationInfo = 0x000004;

// Memo columns report the long-text maximum of the Jet provider.
constexpr uint32_t kMemoMaxLength = 536870910;

// ReadAdtg catches these exceptions to try the next reading, so every parse failure must go
// through Exception.
[[noreturn]] void Fail(const std::string& what) {
  throw Exception(what);
}

// Offsets are absolute within the tablegram, because sub-readers carry their base offset.
std::string At(size_t offset) {
  return Gbk("（第 ") + std::to_string(offset) + Gbk(" 字节）");
}

// A bounded reader over the tablegram bytes: every read is checked against
// the end of its element, so damaged sizes end in an error, never past it.
class Reader {
 public:
  // base is the absolute offset of data within the whole tablegram, so Offset stays meaningful
  // inside sub-readers used for single elements.
  Reader(const uint8_t* data, size_t size, size_t base = 0)
      : begin_(data), p_(data), end_(data + size), base_(base) {}

  size_t Offset() const { return base_ + static_cast<size_t>(p_ - begin_); }
  size_t Remaining() const { return static_cast<size_t>(end_ - p_); }
  bool AtEnd() const { return p_ == end_; }

  // The check runs before the pointer moves, so a failed Take leaves the reader unchanged, and a
  // huge count cannot push the pointer past end_.
  const uint8_t* Take(size_t count) {
    if (count > Remaining()) Fail(Gbk("记录集数据不完整") + At(Offset()));
    const uint8_t* at = p_;
    p_ += count;
    return at;
  }
  template <typename T>
  T Get() {
    return LoadLE<T>(Take(sizeof(T)));
  }
  uint8_t Byte() { return Get<uint8_t>(); }
  uint16_t U16() { return Get<uint16_t>(); }
  uint32_t U32() { return Get<uint32_t>(); }
  // Returns 0 at the end; 0 is not a row token, so DecodeOriginalRow sees neither a change nor a
  // delete after the last row.
  uint8_t Peek() const { return p_ < end_ ? *p_ : 0; }

  // A sub-reader over the next count bytes, which this reader skips.
  Reader Sub(size_t count) {
    // The sub-reader keeps the absolute offset, and this reader has already skipped the whole
    // element, so a parser that stops early inside it cannot desynchronise the outer stream.
    const size_t offset = Offset();
    const uint8_t* at = Take(count);
    return Reader(at, count, offset);
  }
  // [MS-ADTG] 2.2.1.1 LENGTH-PREFIXED-STRING: a character count, UTF-16LE.
  std::u16string LengthPrefixedString() {
    // The count is at most 65535, so the byte length of at most 131070 cannot overflow.
    const size_t chars = U16();
    const uint8_t* at = Take(chars * 2);
    std::u16string text(chars, u'\0');
    std::memcpy(text.data(), at, chars * 2);
    return text;
  }

 private:
  const uint8_t* begin_;
  const uint8_t* p_;
  const uint8_t* end_;
  size_t base_;
};

// Where the readings of the ambiguous parts of [MS-ADTG] differ (see
// ReadAdtg): how variable-length text is prefixed and which columns the
// row's presence map covers.
enum class PrefixRule { ByteLimit, LiteralPrefix, CharCount };
// One way of reading the row section: the prefix rule for variable-length text, and whether every
// column, rather than only nullable ones, has a bit in a row's presence map.
struct Reading {
  const char* name;
  PrefixRule prefix;
  bool mapCoversAllColumns;
};
// The standard reading first; the fallbacks after it are tried in order.
constexpr Reading kReadings[] = {
    {"standard", PrefixRule::ByteLimit, false},
    {"all-columns-map", PrefixRule::ByteLimit, true},
    {"literal-prefix", PrefixRule::LiteralPrefix, false},
    {"char-prefix", PrefixRule::CharCount, false},
};

// How a column's bytes are decoded; several DBTYPE codes share one decoding, such as I8 for both
// 64-bit types and Wide for WSTR and BSTR.
enum class Decode {
  I1,
  Ui1,
  I2,
  Ui2,
  Bool,
  I4,
  Ui4,
  I8,
  R4,
  R8,
  Cy,
  Date,
  DbDate,
  Timestamp,
  Wide,
  Narrow,
};

struct Column {
  uint16_t ordinal = 0;
  std::u16string name;
  uint16_t dbType = 0;
  uint32_t maxLength = 0;
  uint32_t flags = 0;
  Decode decode = Decode::I4;
  bool nullable() const { return (flags & (kFlagNullable | kFlagMaybeNull)) != 0; }
  bool fixedText() const { return (flags & kFlagFixedLength) && !(flags & kFlagLong); }
};

// rowsOffset lets every reading restart the rows at the same byte; rowCountHint is 0 when the
// result descriptor gives no count.
struct Layout {
  std::vector<Column> columns;
  uint32_t rowCountHint = 0;
  bool unicodeNarrowText = false;  // adtgUnicode = 1: DBTYPE_STR travels as UTF-16
  size_t rowsOffset = 0;           // where the row operations begin
};

std::string ColumnLabel(const Column& column) {
  return GbkFromUtf16(column.name);
}

void ChooseDecode(Column& column) {
  // Chapter columns are rejected before the type switch, whether they are marked by type or by
  // flag.
  if (column.dbType == kDbChapter || (column.flags & kFlagChapter))
    Fail(Gbk("不支持带子记录集的层次结构记录集（列 ") + ColumnLabel(column) + Gbk("）"));
  switch (column.dbType) {
    case kDbI1:
      column.decode = Decode::I1;
      return;
    case kDbUi1:
      column.decode = Decode::Ui1;
      return;
    case kDbI2:
      column.decode = Decode::I2;
      return;
    case kDbUi2:
      column.decode = Decode::Ui2;
      return;
    case kDbBool:
      column.decode = Decode::Bool;
      return;
    case kDbI4:
      column.decode = Decode::I4;
      return;
    case kDbUi4:
      column.decode = Decode::Ui4;
      return;
    case kDbI8:
    case kDbUi8:
      column.decode = Decode::I8;
      return;
    case kDbR4:
      column.decode = Decode::R4;
      return;
    case kDbR8:
      column.decode = Decode::R8;
      return;
    case kDbCy:
      column.decode = Decode::Cy;
      return;
    case kDbDate:
      column.decode = Decode::Date;
      return;
    case kDbDbDate:
      column.decode = Decode::DbDate;
      return;
    case kDbTimestamp:
      column.decode = Decode::Timestamp;
      return;
    case kDbWstr:
    case kDbBstr:
      column.decode = Decode::Wide;
      return;
    case kDbStr:
      column.decode = Decode::Narrow;
      return;
    default:
      Fail(Gbk("不支持的列类型 ") + std::to_string(column.dbType) + Gbk("（列 ") +
           ColumnLabel(column) + Gbk("）"));
  }
}

// Ui4 maps to LargeInt because its range exceeds a 32-bit signed integer; text columns become Memo
// only when flagged long.
FieldKind KindOf(const Column& column) {
  switch (column.decode) {
    case Decode::I1:
    case Decode::Ui1:
    case Decode::I2:
    case Decode::Ui2:
    case Decode::I4:
      return FieldKind::Integer;
    case Decode::Bool:
      return FieldKind::Boolean;
    case Decode::Ui4:
    case Decode::I8:
      return FieldKind::LargeInt;
    case Decode::R4:
    case Decode::R8:
      return FieldKind::Double;
    case Decode::Cy:
      return FieldKind::Currency;
    case Decode::Date:
    case Decode::DbDate:
    case Decode::Timestamp:
      return FieldKind::DateTime;
    case Decode::Wide:
    case Decode::Narrow:
      return (column.flags & kFlagLong) ? FieldKind::Memo : FieldKind::Text;
  }
  // Reached only for a decode value outside the enum.
  return FieldKind::Integer;
}

// [MS-ADTG] 2.2.3.14.3.6 adtgColumnDescriptor.
Column ParseColumn(Reader element) {
  Column column;
  // The presence map is three bytes, most significant first: bytes F0 01 00 give 0xF00100, which
  // sets the friendly-name, both base-ordinal and base-column-name bits.
  const uint8_t* map = element.Take(3);
  const uint32_t presence = (uint32_t{map[0]} << 16) | (uint32_t{map[1]} << 8) | map[2];
  column.ordinal = element.U16();
  std::u16string friendlyName;
  std::u16string baseName;
  if (presence & kHasFriendlyName) friendlyName = element.LengthPrefixedString();
  if (presence & kHasBaseTableOrdinal) element.U16();
  if (presence & kHasBaseColumnOrdinal) element.U16();
  if (presence & kHasBaseColumnName) baseName = element.LengthPrefixedString();
  column.dbType = element.U16();
  column.maxLength = element.U32();
  // precision and scale are read only to reach the flags that follow them.
  element.U32();  // precision: not needed to read values
  element.U32();  // scale
  column.flags = element.U32();
  // The friendly name wins; the base column name is used only when no friendly name was present or
  // it was empty.
  column.name = friendlyName.empty() ? baseName : friendlyName;
  // The optional tail (catalog, schema, booleans, IsVisible) is not needed:
  // the element's size covers it. Computed columns come only from shaped,
  // hierarchical recordsets, whose CalculationInfo has no certain place.
  if ((presence & kHasCalculationInfo) != 0)
    Fail(Gbk("不支持计算列（列 ") + GbkFromUtf16(column.name) + Gbk("）"));
  // Ordinals start at 1, as WriteAdtg writes them; 0 is taken as damage.
  if (column.ordinal == 0) Fail(Gbk("列序号为 0") + At(element.Offset()));
  ChooseDecode(column);
  return column;
}

uint32_t ParseResultDescriptor(Reader element) {
  // The 29 skipped bytes must fit in the element, or Take fails with the element's absolute
  // offset.
  element.Take(16 + 3);  // GUID, ResultInfo, CursorModel, Normalization
  element.Take(5 * 2);   // column, table and order-by counts: not trusted
  return element.U32();  // RowCount, 0 when unknown
}

void ParseHeader(Reader& in, Layout& layout) {
  // Unlike the other elements, the header's size is a single byte.
  if (in.Remaining() < 2 || in.Byte() != kTokenHeader) Fail(Gbk("不是记录集：文件头无效"));
  const uint8_t size = in.Byte();
  Reader header = in.Sub(size);
  const uint8_t* magic = header.Take(3);
  if (std::memcmp(magic, "TG!", 3) != 0) Fail(Gbk("不是记录集：文件头无效"));
  header.Take(2);  // version, always 0.0
  // A nonzero byte-order byte means big-endian values, which Value cannot read.
  if (header.Byte() != 0) Fail(Gbk("不支持高位在前字节顺序的记录集"));
  // The next header byte decides whether DBTYPE_STR text is read as UTF-16 in Text.
  layout.unicodeNarrowText = header.Byte() != 0;
}

bool IsRowSectionToken(uint8_t token) {
  // Tokens of 0x80 and above end the metadata too, so that DecodeAll can reject them as
  // hierarchical content with its own message.
  return token == kTokenRow || token == kTokenInsert || token == kTokenDone ||
         token == kTokenChange || token == kTokenDelete || token >= 0x80;
}

Layout ParseMetadata(Reader& in) {
  Layout layout;
  ParseHeader(in, layout);
  // Each metadata element is a token, a USHORT size and that many bytes; unknown tokens are
  // skipped whole thanks to the size.
  while (!in.AtEnd() && !IsRowSectionToken(in.Peek())) {
    const uint8_t token = in.Byte();
    const uint16_t size = in.U16();
    Reader element = in.Sub(size);
    switch (token) {
      case kTokenResultDescriptor:
        layout.rowCountHint = ParseResultDescriptor(element);
        break;
      case kTokenColumnDescriptor:
        layout.columns.push_back(ParseColumn(element));
        break;
      case kTokenHandlerOptions:
      case kTokenTableDescriptor:
      case kTokenRecordSetContext:
      default:
        break;  // sized: skipped whole, known or not
    }
  }
  // Running out of bytes before any row-section token means the tablegram has no row section and
  // no done marker.
  if (in.AtEnd()) Fail(Gbk("记录集没有结束标记") + At(in.Offset()));
  if (layout.columns.empty()) Fail(Gbk("记录集没有列"));
  // Sorting by ordinal puts column i in line with dataset field i and with bit i of the maps;
  // stable_sort keeps descriptor order among equal ordinals so the adjacent check below can catch
  // them.
  std::stable_sort(layout.columns.begin(), layout.columns.end(),
                   [](const Column& a, const Column& b) { return a.ordinal < b.ordinal; });
  for (size_t i = 1; i < layout.columns.size(); ++i) {
    if (layout.columns[i].ordinal == layout.columns[i - 1].ordinal)
      Fail(Gbk("列序号重复：") + std::to_string(layout.columns[i].ordinal));
  }
  // Recorded so that every reading in ReadAdtg decodes rows from the same start.
  layout.rowsOffset = in.Offset();
  return layout;
}

double CheckedDate(int year, unsigned month, unsigned day, size_t offset) {
  // Only ranges are checked: a day of 31 passes for any month.
  if (month < 1 || month > 12 || day < 1 || day > 31) Fail(Gbk("日期值无效") + At(offset));
  return static_cast<double>(DayNumber(year, static_cast<int>(month), static_cast<int>(day)));
}

class RowDecoder {
 public:
  // mappedColumns_ is the number of presence-map bits in an original row under this reading;
  // fields_ caches the dataset's fields, so BuildFields must run before the decoder is built.
  RowDecoder(const Layout& layout, const Reading& reading, Dataset& dataset)
      : layout_(layout), reading_(reading), dataset_(dataset) {
    for (const Column& column : layout.columns) {
      if (column.nullable() || reading.mapCoversAllColumns) ++mappedColumns_;
    }
    for (int i = 0; i < dataset.FieldCount(); ++i) fields_.push_back(&dataset.Fields(i));
  }

  void DecodeAll(Reader& in) {
    for (;;) {
      const size_t offset = in.Offset();
      // At the end of the bytes Byte fails, so a row section without a done token ends in an
      // error.
      const uint8_t token = in.Byte();
      if (token == kTokenDone) return;
      if (token == kTokenRow) {
        DecodeOriginalRow(in);
        ++rowsRead_;
      } else if (token == kTokenInsert) {
        DecodeInsertRow(in);
        ++rowsRead_;
      } else if (token >= 0x80) {
        Fail(Gbk("不支持带子记录集的层次结构记录集") + At(offset));
      } else {
        Fail(Gbk("记录集中有无法识别的标记 ") + std::to_string(token) + At(offset));
      }
    }
  }

  // Rows of the tablegram, pending inserts included and pending deletes not
  // taken off: what the result descriptor counts.
  size_t RowsRead() const { return rowsRead_; }

 private:
  // "07" row, possibly followed by its pending change ("0A") or delete ("0C");
  // the dataset receives the current values, as the data-access layer shows
  // them. Rows are decoded once; the rare change or delete undoes the append.
  void DecodeOriginalRow(Reader& in) {
    // A copy positioned at the row's start, kept so a following change can re-read the original
    // values.
    Reader original = in;
    AppendRow(in);
    if (in.Peek() == kTokenDelete) {
      // The record just appended is taken back, so a deleted row leaves no record.
      in.Byte();
      dataset_.DropLastRecord();
    } else if (in.Peek() == kTokenChange) {
      in.Byte();
      dataset_.DropLastRecord();
      ApplyChange(original, in);
    }
  }

  void ApplyChange(Reader& original, Reader& in) {
    // The original row's presence map is read again from the copy; the change's updated and
    // forced-null maps always have one bit per column, mapped or not.
    const uint8_t* presence = original.Take(MapBytes(mappedColumns_));
    const size_t mapBytes = MapBytes(layout_.columns.size());
    const uint8_t* updated = in.Take(mapBytes);
    const uint8_t* forcedNull = in.Take(mapBytes);
    size_t mapped = 0;
    for (size_t i = 0; i < layout_.columns.size(); ++i) {
      const Column& column = layout_.columns[i];
      const bool present = !IsMapped(column) || Bit(presence, mapped++);
      DatasetField& field = dataset_.Fields(static_cast<int>(i));
      // Columns the change does not touch keep their original value, or NULL when the original row
      // had none.
      if (!Bit(updated, i)) {
        present ? Value(original, column, &field) : field.AppendNull();
        continue;
      }
      // An updated column's original value is read with no field only to move the copy past it;
      // the change then supplies the new value or NULL.
      if (present) Value(original, column, nullptr);
      Bit(forcedNull, i) ? field.AppendNull() : Value(in, column, &field);
    }
    dataset_.CommitRecord();
  }

  void AppendRow(Reader& in) {
    // Only mapped columns consume map bits: with columns A not nullable and B, C nullable, the map
    // is one byte, bit 0 for B and bit 1 for C, and A is always read.
    const uint8_t* presence = in.Take(MapBytes(mappedColumns_));
    size_t mapped = 0;
    const size_t count = layout_.columns.size();
    for (size_t i = 0; i < count; ++i) {
      const Column& column = layout_.columns[i];
      DatasetField* field = fields_[i];
      const bool present = !IsMapped(column) || Bit(presence, mapped++);
      present ? Value(in, column, field) : field->AppendNull();
    }
    dataset_.CommitRecordUnchecked();
  }

  // [MS-ADTG] 2.2.3.14.4.3: a pending insert carries a value only for the
  // columns it supplies and does not force to NULL.
  void DecodeInsertRow(Reader& in) {
    // Unlike an original row, an insert has no presence map; a column neither updated nor forced
    // to NULL becomes NULL.
    const size_t mapBytes = MapBytes(layout_.columns.size());
    const uint8_t* updated = in.Take(mapBytes);
    const uint8_t* forcedNull = in.Take(mapBytes);
    for (size_t i = 0; i < layout_.columns.size(); ++i) {
      DatasetField& field = dataset_.Fields(static_cast<int>(i));
      if (Bit(updated, i) && !Bit(forcedNull, i)) {
        Value(in, layout_.columns[i], &field);
      } else {
        field.AppendNull();
      }
    }
    dataset_.CommitRecord();
  }

  bool IsMapped(const Column& column) const {
    return column.nullable() || reading_.mapCoversAllColumns;
  }
  // Bits rounded up to whole bytes: 9 columns give 2 bytes.
  static size_t MapBytes(size_t bits) { return (bits + 7) / 8; }
  // First column in the most significant bit of the first byte ([MS-ADTG] 2.2.3.14.4.9).
  static bool Bit(const uint8_t* map, size_t index) {
    // Index 9 tests byte 1 with mask 0x40.
    return (map[index / 8] & (0x80 >> (index % 8))) != 0;
  }

  // Reads one value; appends it to field, or only skips it when field is null.
  void Value(Reader& in, const Column& column, DatasetField* field) {
    // The offset is taken before the value's bytes, so date errors point at where the value
    // starts.
    const size_t offset = in.Offset();
    switch (column.decode) {
      case Decode::I1:
        return Int(field, in.Get<int8_t>());
      case Decode::Ui1:
        return Int(field, in.Get<uint8_t>());
      case Decode::I2:
        return Int(field, in.Get<int16_t>());
      case Decode::Ui2:
        return Int(field, in.Get<uint16_t>());
      case Decode::Bool:
        // Any nonzero 16-bit value counts as true and is stored as 1.
        return Int(field, in.Get<int16_t>() != 0 ? 1 : 0);
      case Decode::I4:
        return Int(field, in.Get<int32_t>());
      case Decode::Ui4:
        return Int(field, in.Get<uint32_t>());
      case Decode::I8:
        return Int(field, in.Get<int64_t>());
      case Decode::Cy:
        // The currency value's raw 64-bit integer is stored unchanged, without scaling.
        return Int(field, in.Get<int64_t>());
      case Decode::R4:
        return Float(field, in.Get<float>());
      case Decode::R8:
      case Decode::Date:
        return Float(field, in.Get<double>());
      case Decode::DbDate: {
        const int16_t year = in.Get<int16_t>();
        const uint16_t month = in.U16();
        const uint16_t day = in.U16();
        // The date is checked only when a field receives it; a value that is only skipped is never
        // validated.
        if (field != nullptr) Float(field, CheckedDate(year, month, day, offset));
        return;
      }
      case Decode::Timestamp: {
        const int16_t year = in.Get<int16_t>();
        const uint16_t month = in.U16();
        const uint16_t day = in.U16();
        const uint16_t hour = in.U16();
        const uint16_t minute = in.U16();
        const uint16_t second = in.U16();
        const uint32_t nanoseconds = in.U32();
        if (field == nullptr) return;
        // The time of day becomes a day fraction: 12:00:00 gives 43200 / 86400 = 0.5, added to the
        // day number.
        const double time = (hour * 3600.0 + minute * 60.0 + second + nanoseconds / 1e9) / 86400.0;
        return Float(field, CheckedDate(year, month, day, offset) + time);
      }
      case Decode::Wide:
      case Decode::Narrow:
        return Text(in, column, field);
    }
  }

  static void Int(DatasetField* field, int64_t value) {
    if (field != nullptr) field->AppendInt(value);
  }
  static void Float(DatasetField* field, double value) {
    if (field != nullptr) field->AppendDouble(value);
  }

  // Variable-length data, [MS-ADTG] 2.2.3.14.4.9 with the readings of
  // PrefixRule; fixed-length text fills exactly MaxLength units.
  void Text(Reader& in, const Column& column, DatasetField* field) {
    // DBTYPE_STR text is UTF-16 when the header set unicodeNarrowText; the unit is then 2 bytes.
    const bool wide = column.decode == Decode::Wide ||
                      (column.decode == Decode::Narrow && layout_.unicodeNarrowText);
    const size_t unit = wide ? 2 : 1;
    size_t bytes = 0;
    if (column.fixedText()) {
      // Fixed-length text has no prefix and always takes maxLength units.
      bytes = static_cast<size_t>(column.maxLength) * unit;
    } else {
      // The prefix width depends on the reading: a wide column with maxLength 200 has limit 400
      // under ByteLimit and so a 4-byte prefix, but limit 200 and a 1-byte prefix under the other
      // rules.
      const uint64_t limit = reading_.prefix == PrefixRule::ByteLimit
                                 ? uint64_t{column.maxLength} * unit
                                 : column.maxLength;
      const bool shortPrefix = !(column.flags & kFlagLong) && limit <= 255;
      bytes = shortPrefix ? in.Byte() : in.U32();
      // Under CharCount the prefix counts characters, so it is scaled to bytes.
      if (reading_.prefix == PrefixRule::CharCount) bytes *= unit;
    }
    // Wide text must be whole UTF-16 units; an odd length means the reading or the bytes are
    // wrong.
    if (wide && bytes % 2 != 0) Fail(Gbk("文本长度无效") + At(in.Offset()));
    const uint8_t* at = in.Take(bytes);
    if (field == nullptr) return;
    if (wide) {
      field->AppendUtf16Bytes(at, bytes / 2);
    } else {
      // Narrow text is in the system's code page.
      field->AppendText(Utf16FromGbk(std::string_view(reinterpret_cast<const char*>(at), bytes)));
    }
  }

  const Layout& layout_;
  const Reading& reading_;
  Dataset& dataset_;
  size_t mappedColumns_ = 0;
  size_t rowsRead_ = 0;
  std::vector<DatasetField*> fields_;
};

// A fallback reading makes sense of rows the standard one could not, so it
// could also make sense of damage: it counts only when it reads the entry
// exactly to its last byte and finds the rows the result descriptor counts
// (when it counts them).
void CheckFallbackReading(const Reader& rows, size_t rowsRead, const Layout& layout) {
  // Trailing bytes after the done token would mean the fallback stopped too early.
  if (!rows.AtEnd())
    Fail(Gbk("记录集结束标记之后还有 ") + std::to_string(rows.Remaining()) + Gbk(" 字节") +
         At(rows.Offset()));
  // A zero hint means the descriptor gave no count, and then only the trailing-bytes check
  // applies.
  if (layout.rowCountHint != 0 && rowsRead != layout.rowCountHint)
    Fail(Gbk("记录集有 ") + std::to_string(rowsRead) + Gbk(" 行，结果描述记录的是 ") +
         std::to_string(layout.rowCountHint) + Gbk(" 行"));
}

void BuildFields(const Layout& layout, size_t rowBytes, Dataset& dataset) {
  // Clearing first drops the fields and records of any earlier reading that failed partway.
  dataset.Clear();
  for (const Column& column : layout.columns) {
    const FieldKind kind = KindOf(column);
    // Only Text fields keep the column's maxLength as their size; WriteLayout later turns size 0
    // text into memo.
    const uint32_t size = kind == FieldKind::Text ? column.maxLength : 0;
    dataset.AddField(GbkFromUtf16(column.name), kind, size);
  }
  // The row count is a hint only: a lying one must not reserve memory the
  // bytes cannot fill. Every row takes at least its token and one value.
  const size_t bytesPerRow = 1 + std::min<size_t>(layout.columns.size(), 8);
  const size_t rows = std::min<size_t>(layout.rowCountHint, rowBytes / bytesPerRow);
  if (rows > 0) dataset.Reserve(rows);
}

// ---------------------------------------------------------------------------
// Writer

class Writer {
 public:
  std::string& Bytes() { return out_; }
  void Byte(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U16(uint16_t v) { AppendLE(out_, v); }
  void U32(uint32_t v) { AppendLE(out_, v); }
  void Raw(const void* data, size_t size) { out_.append(static_cast<const char*>(data), size); }
  // Pairs of hex digits become bytes; an odd final digit is ignored.
  void Hex(std::string_view hex) {
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      Byte(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
  }
  void LengthPrefixed(std::u16string_view text) {
    U16(static_cast<uint16_t>(text.size()));
    Raw(text.data(), text.size() * 2);
  }
  // Starts a sized element; EndElement fills in its USHORT size.
  size_t BeginElement(uint8_t token) {
    Byte(token);
    U16(0);
    return out_.size();
  }
  void EndElement(size_t bodyStart) {
    const size_t size = out_.size() - bodyStart;
    if (size > 0xFFFF) Fail(Gbk("记录集的列描述过长"));
    // The placeholder sits in the two bytes just before the body start.
    StoreLE(&out_[bodyStart - 2], static_cast<uint16_t>(size));
  }

 private:
  std::string out_;
};

// The property sets ADO writes with a one-table recordset ([MS-ADTG] 4.5).
constexpr std::string_view kResultProperties =
    "0100c13c8eb6eb6dd0118df600aa005ffe5807000b00000004000100000013000000"
    "0400010000000d00000000000e00000000000f0000000000100000000000120000"
    "000000";
constexpr std::string_view kRecordSetContext =
    "0200be22b5c8f35cce11ade500aa0044773d04007f0000000200ffff8600000002"
    "00ffff2200000004001e00000049000000040000000000c13c8eb6eb6dd0118df6"
    "00aa005ffe5805000400000004000f0000000500000004000200000003000000"
    "04000f0000000700000004003200000008000000040003000000";

struct WriteColumn {
  uint16_t dbType;
  uint32_t maxLength;
  uint32_t precision;
  uint32_t flags;
};

// Every written column is nullable; text with size 0 falls through to a long memo column with the
// Jet long-text maximum.
WriteColumn WriteLayout(const DatasetField& field) {
  const uint32_t fixedNullable =
      kFlagWriteUnknown | kFlagFixedLength | kFlagNullable | kFlagMaybeNull;
  const uint32_t nullable = kFlagWriteUnknown | kFlagNullable | kFlagMaybeNull;
  switch (field.Kind()) {
    case FieldKind::Integer:
      return {kDbI4, 4, 10, fixedNullable};
    case FieldKind::LargeInt:
      return {kDbI8, 8, 19, fixedNullable};
    case FieldKind::Currency:
      return {kDbCy, 8, 255, fixedNullable};
    case FieldKind::Double:
      return {kDbR8, 8, 16, fixedNullable};
    case FieldKind::DateTime:
      return {kDbDate, 8, 255, fixedNullable};
    case FieldKind::Boolean:
      return {kDbBool, 2, 255, fixedNullable};
    case FieldKind::Text:
      if (field.Size() > 0) return {kDbWstr, field.Size(), 255, nullable};
      [[fallthrough]];
    case FieldKind::Memo:
      return {kDbWstr, kMemoMaxLength, 255, nullable | kFlagLong};
  }
  return {kDbI4, 4, 10, fixedNullable};
}

void WriteValue(Writer& out, const DatasetField& field, const WriteColumn& layout, size_t row) {
  switch (field.Kind()) {
    case FieldKind::Integer: {
      // Integer values are narrowed to 32 bits to match the I4 column type.
      const int32_t v = static_cast<int32_t>(field.AsInt64At(row));
      return out.Raw(&v, 4);
    }
    case FieldKind::Boolean: {
      // True is written as -1; the reader takes any nonzero value as true.
      const int16_t v = field.AsInt64At(row) != 0 ? -1 : 0;
      return out.Raw(&v, 2);
    }
    case FieldKind::LargeInt:
    case FieldKind::Currency: {
      const int64_t v = field.AsInt64At(row);
      return out.Raw(&v, 8);
    }
    case FieldKind::Double:
    case FieldKind::DateTime: {
      const double v = field.AsFloatAt(row);
      return out.Raw(&v, 8);
    }
    case FieldKind::Text:
    case FieldKind::Memo: {
      const std::u16string_view text = field.TextAt(row);
      const bool isLong = (layout.flags & kFlagLong) != 0;
      // Non-long text may not exceed the column's maxLength characters; long text has no check.
      if (!isLong && text.size() > layout.maxLength)
        Fail(Gbk("列 ") + field.FieldName() + Gbk(" 的文本超过 ") +
             std::to_string(layout.maxLength) + Gbk(" 个字符"));
      const size_t bytes = text.size() * 2;
      // The prefix width follows the ByteLimit rule of the standard reading: maxLength 100 gives
      // 200 bytes, so one prefix byte; maxLength 128 gives 256, so four.
      if (!isLong && uint64_t{layout.maxLength} * 2 <= 255) {
        out.Byte(static_cast<uint8_t>(bytes));
      } else {
        out.U32(static_cast<uint32_t>(bytes));
      }
      return out.Raw(text.data(), bytes);
    }
  }
}

void WriteColumnDescriptor(Writer& out, const DatasetField& field, const WriteColumn& layout,
                           uint16_t ordinal) {
  const std::u16string name = Utf16FromGbk(field.FieldName());
  const size_t body = out.BeginElement(kTokenColumnDescriptor);
  // The fields below follow the order ParseColumn reads them when these presence bits are set:
  // ordinal, friendly name, base table ordinal, base column ordinal, base column name, then type,
  // length, precision, scale and flags.
  out.Raw("\xF0\x01\x00", 3);  // names, base-table ordinals, IsAutoIncrement
  out.U16(ordinal);
  out.LengthPrefixed(name);
  out.U16(1);        // base table ordinal
  out.U16(ordinal);  // base column ordinal
  out.LengthPrefixed(name);
  out.U16(layout.dbType);
  out.U32(layout.maxLength);
  out.U32(layout.precision);
  out.U32(255);  // scale
  out.U32(layout.flags);
  // These two tail fields are the optional part that ParseColumn skips through the element size.
  out.U16(0);       // IsAutoIncrement: false
  out.U16(0xFFFF);  // IsVisible: true
  out.EndElement(body);
}

}  // namespace

std::string ReadAdtg(const uint8_t* data, size_t size, Dataset& dataset) {
  try {
    Reader in(data, size);
    // Metadata is parsed once; an error in it is not retried with another reading.
    const Layout layout = ParseMetadata(in);
    // [MS-ADTG] leaves the text prefix width and the presence map's extent
    // open to more than one reading; the first is what ADO writes, the others
    // are tried only when it cannot make sense of the rows.
    std::string firstError;
    for (const Reading& reading : kReadings) {
      try {
        // Each reading starts from a freshly built, empty field set, so a failed reading leaves no
        // records behind.
        BuildFields(layout, size - layout.rowsOffset, dataset);
        Reader rows(data + layout.rowsOffset, size - layout.rowsOffset, layout.rowsOffset);
        RowDecoder decoder(layout, reading, dataset);
        decoder.DecodeAll(rows);
        const bool fallback = &reading != &kReadings[0];
        if (fallback) CheckFallbackReading(rows, decoder.RowsRead(), layout);
        // The name of the reading that succeeded is returned to the caller.
        return reading.name;
      } catch (const Exception& e) {
        // Only the first reading's error is kept, since the standard reading's message is reported
        // when every reading fails.
        if (firstError.empty()) firstError = e.Message();
      }
    }
    Fail(firstError);
  } catch (...) {
    // Any failure, including exceptions other than Exception that skip the remaining readings,
    // leaves the dataset cleared before rethrowing.
    dataset.Clear();
    throw;
  }
}

std::string WriteAdtg(const Dataset& dataset, std::string_view tableName) {
  const std::u16string table = Utf16FromGbk(tableName);
  const int count = dataset.FieldCount();
  // The column count must fit the USHORT counts and ordinals written below.
  if (count == 0 || count > 0xFFFF) Fail(Gbk("记录集的列数无效"));
  std::vector<WriteColumn> layouts;
  for (int i = 0; i < count; ++i) layouts.push_back(WriteLayout(dataset.Fields(i)));

  Writer out;
  out.Hex("010754472100000000");  // header, 2.2.3.14.1
  out.Hex(
      "021900b692f23f04b2cf118d2300aa005ffe5801000000000000"  // handler options, 2.2.3.14.2
      "0100");
  size_t body = out.BeginElement(kTokenResultDescriptor);  // 2.2.3.14.3.1
  out.Hex("d2ad63f602ebcf11b0e300aa003f000f000000");
  out.U16(static_cast<uint16_t>(count));  // visible
  out.U16(static_cast<uint16_t>(count));  // total
  out.U16(0);                             // computed
  out.U16(1);                             // tables
  out.U16(0);                             // order-by
  // The record count is written as the row-count hint that ParseResultDescriptor later reads.
  out.U32(static_cast<uint32_t>(dataset.RecordCount()));
  out.Hex(kResultProperties);
  out.EndElement(body);
  body = out.BeginElement(kTokenRecordSetContext);  // 2.2.3.14.3.2
  out.Hex(kRecordSetContext);
  out.EndElement(body);
  body = out.BeginElement(kTokenTableDescriptor);  // 2.2.3.14.3.3
  out.U16(1);
  out.LengthPrefixed(table);
  out.LengthPrefixed(table);
  out.U16(0);  // code page
  out.U16(static_cast<uint16_t>(count));
  out.U16(0);  // key columns
  out.EndElement(body);
  for (int i = 0; i < count; ++i)
    WriteColumnDescriptor(out, dataset.Fields(i), layouts[i], static_cast<uint16_t>(i + 1));

  // Unchanged rows, 2.2.3.14.4.9: every column is nullable, so the presence
  // map has a bit per column; unused bits are set, as Windows writes them.
  const size_t mapBytes = (static_cast<size_t>(count) + 7) / 8;
  std::string presence(mapBytes, '\0');
  for (int row = 0; row < dataset.RecordCount(); ++row) {
    // The map starts with every bit set, and each NULL clears its column's bit: with 10 columns
    // the map is 2 bytes, and a NULL in column 9 clears mask 0x40 of byte 1.
    std::fill(presence.begin(), presence.end(), '\xFF');
    for (int i = 0; i < count; ++i) {
      if (dataset.Fields(i).IsNullAt(row)) presence[i / 8] &= static_cast<char>(~(0x80 >> (i % 8)));
    }
    out.Byte(kTokenRow);
    out.Raw(presence.data(), mapBytes);
    for (int i = 0; i < count; ++i) {
      // Values follow in column order, and NULL columns contribute no bytes.
      if (!dataset.Fields(i).IsNullAt(row)) WriteValue(out, dataset.Fields(i), layouts[i], row);
    }
  }
  out.Byte(kTokenDone);
  return std::move(out.Bytes());
}

}  // namespace xxj
