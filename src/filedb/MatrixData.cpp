/*
 * Holds a table as rows of 8-byte cells with typed column objects and a row cursor, and turns it
 * into and out of a byte stream form. Each column keeps the current row's value in value_: Resync
 * loads it from the cell with GetBufferData, and the setters write it back with SetBufferData.
 * TMColumns keeps the column objects, and a TMapList of their names, in step with the cells of
 * each row held by TMatrix. The stream form is a signature, a version, an end offset, the column
 * descriptors, a row count and one record per row, whose stored end lets a reader skip bytes it
 * does not know; string values and column names are XOR-scrambled. IsWrittenForm checks a form in
 * memory against a schema without loading it.
 */
#include "filedb/MatrixData.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "filedb/MemStream.h"
#include "support/base/Errors.h"
#include "support/base/LittleEndian.h"
#include "support/base/NumberText.h"
#include "support/base/Stream.h"
#include "support/base/TextEncoding.h"
#include "support/base/TextRoutines.h"

namespace xxj {

static_assert(std::endian::native == std::endian::little, "stored tables are little-endian");
static_assert(sizeof(TMCell) == 8);

namespace {

// The key is cycled byte by byte from the start of each buffer (index i % 8). XOR is its own
// inverse, so ScrambleBytes serves for both writing and reading names and strings.
constexpr char kScrambleKey[] = "%Kq7!vLp";
// These are the first eight bytes of every stream form. LoadFromStream rejects a stream that does
// not begin with them, and IsWrittenForm compares them as part of the head.
constexpr uint8_t kSignature[8] = {0x01, 0x4D, 0x02, 0x41, 0x74, 0x00, 0x52, 0x69};
constexpr uint8_t kColumnListMarker = 0x71;
constexpr uint8_t kColumnMarker = 0x70;
constexpr uint8_t kRowMarker = kRowRecordMarker;
constexpr int kMaxNameLength = 30;
// A descriptor is the marker byte, the type byte and this 31-byte name field: one length byte and
// up to kMaxNameLength name bytes, zero padded, 33 bytes in all.
constexpr int kNameFieldSize = 31;
constexpr int kDescriptorSize = 2 + kNameFieldSize;

// Reduces a difference to -1, 0 or 1 for the Compare methods; a NaN difference gives 0.
int Sign(double d) {
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}
int Sign(int64_t d) {
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

// Truncation toward zero that saturates instead of overflowing: a price far
// outside the integer range reads as the nearest integer, NaN as 0.
int32_t TruncToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// A length read from a stream is trusted only as far as the stream reaches,
// so a damaged length never turns into a huge allocation.
void CheckAvailable(TStream& stream, int64_t count) {
  if (count > stream.Size() - stream.Position()) throw Exception("Stream read error");
}

// Writes a 32-bit value at an absolute position and returns to where writing left off, so a head
// field can be filled in after the data it describes. A value outside the unsigned 32-bit range
// throws before the position moves.
void PatchU32(TStream& stream, int64_t at, int64_t value) {
  if (value < 0 || value > std::numeric_limits<uint32_t>::max())
    throw Exception("The table is too large for its stream form");
  const int64_t back = stream.Position();
  stream.SetPosition(at);
  WriteLE(stream, static_cast<uint32_t>(value));
  stream.SetPosition(back);
}

}  // namespace

// The key restarts at index 0 on each call. A value scrambled in place inside a larger record, as
// EncodeRow does, therefore gives the same bytes as ScrambleText on the value alone.
void ScrambleBytes(char* data, size_t count) {
  for (size_t i = 0; i < count; ++i) data[i] = static_cast<char>(data[i] ^ kScrambleKey[i % 8]);
}

std::string ScrambleText(std::string_view text) {
  std::string result(text);
  ScrambleBytes(result.data(), result.size());
  return result;
}

// ---------------------------------------------------------------- TMColumn

TMColumn::TMColumn(std::string_view name) : name_(UpperAscii(TrimText(name))) {
  // The name is trimmed and upper-cased before these checks, so " ab " becomes "AB" and a name of
  // only spaces counts as empty. The 30-char limit matches the name bytes a descriptor can carry.
  if (name_.empty()) throw Exception("The column name cann't be empty!");
  if (name_.size() > kMaxNameLength) throw Exception("The column name is limited to 30 chars!");
}

TMColumn::~TMColumn() = default;

// The base column has no storage of its own. Every accessor a subclass does not override throws an
// Exception naming the method, while FreeBuffer and the blob stream hooks do nothing, because a
// plain value cell owns nothing.
bool TMColumn::GetAsBoolean() const {
  throw Exception("GetAsBoolean");
}
double TMColumn::GetAsFloat() const {
  throw Exception("GetAsFloat");
}
int32_t TMColumn::GetAsInteger() const {
  throw Exception("GetAsInteger");
}
std::string TMColumn::GetAsString() const {
  throw Exception("GetAsString");
}
TMCell TMColumn::AllocBuffer() const {
  throw Exception("AllocBuffer");
}
Variant TMColumn::GetValue() const {
  throw Exception("GetValue");
}
int TMColumn::CompareBuffer(const TMCell*, const TMCell*) const {
  throw Exception("CompareBuffer");
}
int TMColumn::CompareVariant(const TMCell*, const Variant&) const {
  throw Exception("CompareVariant");
}
double TMColumn::GetAsDateTime() const {
  throw Exception("GetAsDateTime");
}
double TMColumn::GetAsDate() const {
  throw Exception("GetAsDate");
}
void TMColumn::SetAsDateTime(double) {
  throw Exception("SetAsDateTime");
}
void TMColumn::SetAsDate(double) {
  throw Exception("SetAsDate");
}
void TMColumn::FreeBuffer(TMCell&) const {}
void TMColumn::GetBufferData(const TMCell&) {
  throw Exception("GetBufferData");
}
void TMColumn::SetBufferData(TMCell&) const {
  throw Exception("SetBufferData");
}
void TMColumn::DoSetAsBoolean(bool) {
  throw Exception("DoSetAsBoolean");
}
void TMColumn::DoSetAsFloat(double) {
  throw Exception("DoSetAsFloat");
}
void TMColumn::DoSetAsInteger(int32_t) {
  throw Exception("DoSetAsInteger");
}
void TMColumn::DoSetAsString(const std::string&) {
  throw Exception("DoSetAsString");
}
void TMColumn::DoSetValue(const Variant&) {
  throw Exception("DoSetValue");
}
void TMColumn::DoReadStream(TStream&) {
  throw Exception("DoReadStream");
}
void TMColumn::WriteStream(TStream&) const {
  throw Exception("WriteStream");
}
int TMColumn::GetTypeID() const {
  throw Exception("GetTypeID");
}
void TMColumn::SaveBlobToStream(TStream&) {}
void TMColumn::LoadBlobFromStream(TStream&) {}

// Null while the column is not attached to a matrix, or when the matrix has no current row or no
// cell at this column's index.
TMCell* TMColumn::CurrentCell() const {
  return matrix_ ? matrix_->CurrentCell(index_) : nullptr;
}

TMCell& TMColumn::RequireCurrentCell() const {
  TMCell* cell = CurrentCell();
  if (cell == nullptr)
    throw Exception("The column " + name_ + " has no current row to hold a value");
  return *cell;
}

// The current cell is fetched first, so with no current row the call throws before value_ changes.
// DoSetAsBoolean then sets value_, and SetBufferData copies it into the cell. The other setters
// below follow the same order.
void TMColumn::SetAsBoolean(bool value) {
  TMCell& cell = RequireCurrentCell();
  DoSetAsBoolean(value);
  SetBufferData(cell);
}

void TMColumn::SetAsFloat(double value) {
  TMCell& cell = RequireCurrentCell();
  DoSetAsFloat(value);
  SetBufferData(cell);
}

void TMColumn::SetAsInteger(int32_t value) {
  TMCell& cell = RequireCurrentCell();
  DoSetAsInteger(value);
  SetBufferData(cell);
}

void TMColumn::SetAsString(const std::string& value) {
  TMCell& cell = RequireCurrentCell();
  DoSetAsString(value);
  SetBufferData(cell);
}

void TMColumn::SetValue(const Variant& value) {
  TMCell& cell = RequireCurrentCell();
  DoSetValue(value);
  SetBufferData(cell);
}

// ---------------------------------------------------------------- TMIntColumn

std::string TMIntColumn::GetAsString() const {
  return IntToStr(value_);
}

TMCell TMIntColumn::AllocBuffer() const {
  TMCell cell{};
  cell.asInteger = 0;
  return cell;
}

// The difference is taken in 64 bits so it cannot overflow: 2147483647 minus -2147483648 gives
// 4294967295, which is still positive. A missing cell compares as 0.
int TMIntColumn::CompareBuffer(const TMCell* a, const TMCell* b) const {
  const int64_t x = a ? a->asInteger : 0;
  const int64_t y = b ? b->asInteger : 0;
  return Sign(x - y);
}

int TMIntColumn::CompareVariant(const TMCell* a, const Variant& value) const {
  const int64_t x = a ? a->asInteger : 0;
  return Sign(x - static_cast<int64_t>(value.AsInt()));
}

void TMIntColumn::DoSetAsFloat(double value) {
  value_ = TruncToInt(value);
}

// Goes through SetValue, so DoSetValue parses the text and the cell is written there, before the
// outer SetAsString writes it again.
void TMIntColumn::DoSetAsString(const std::string& value) {
  SetValue(Variant(value));
}

// An Int is taken as it is, and Null and Bytes give 0. Any other kind, doubles included, is parsed
// from its text and becomes 0 when parsing fails.
void TMIntColumn::DoSetValue(const Variant& value) {
  int32_t n = 0;
  if (value.GetKind() == Variant::Kind::Int)
    n = value.AsInt();
  else if (!value.IsNull() && value.GetKind() != Variant::Kind::Bytes &&
           !TryStrToInt(value.AsText(), n))
    n = 0;
  value_ = n;
}

void TMIntColumn::DoReadStream(TStream& stream) {
  value_ = ReadLE<int32_t>(stream);
}

void TMIntColumn::WriteStream(TStream& stream) const {
  WriteLE(stream, value_);
}

// ---------------------------------------------------------------- TMFloatColumn

bool TMFloatColumn::GetAsBoolean() const {
  // Any nonzero value, negative ones too, is true; NaN is false because the comparison fails.
  return std::fabs(value_) > 0;
}

int32_t TMFloatColumn::GetAsInteger() const {
  return TruncToInt(value_);
}

std::string TMFloatColumn::GetAsString() const {
  return FloatToStr(value_);
}

TMCell TMFloatColumn::AllocBuffer() const {
  TMCell cell{};
  cell.asFloat = 0;
  return cell;
}

int TMFloatColumn::CompareBuffer(const TMCell* a, const TMCell* b) const {
  return Sign((a ? a->asFloat : 0.0) - (b ? b->asFloat : 0.0));
}

int TMFloatColumn::CompareVariant(const TMCell* a, const Variant& value) const {
  return Sign((a ? a->asFloat : 0.0) - value.AsDouble());
}

void TMFloatColumn::DoSetAsString(const std::string& value) {
  SetValue(Variant(value));
}

void TMFloatColumn::DoSetValue(const Variant& value) {
  switch (value.GetKind()) {
    // Numbers are taken as they are: a price must not lose digits on its
    // way through a 15-digit text.
    case Variant::Kind::Int:
    case Variant::Kind::Double:
      value_ = value.AsDouble();
      return;
    case Variant::Kind::Null:
    case Variant::Kind::Bytes:
      value_ = 0;
      return;
    default: {
      double d = 0;
      value_ = TryStrToFloat(value.AsText(), d) ? d : 0;
    }
  }
}

void TMFloatColumn::DoReadStream(TStream& stream) {
  value_ = ReadLE<double>(stream);
}

void TMFloatColumn::WriteStream(TStream& stream) const {
  WriteLE(stream, value_);
}

// Drops the fractional part toward zero: 45000.75 gives 45000 and -1.5 gives -1.
double TMDateTimeColumn::GetAsDate() const {
  return std::trunc(GetAsFloat());
}

// ---------------------------------------------------------------- TMBoolColumn

TMCell TMBoolColumn::AllocBuffer() const {
  TMCell cell{};
  cell.asBoolean = 0;
  return cell;
}

// Orders false before true and returns -1, 0 or 1; a missing cell counts as false.
int TMBoolColumn::CompareBuffer(const TMCell* a, const TMCell* b) const {
  const int x = a && a->asBoolean ? 1 : 0;
  const int y = b && b->asBoolean ? 1 : 0;
  return x - y;
}

int TMBoolColumn::CompareVariant(const TMCell* a, const Variant& value) const {
  const int x = a && a->asBoolean ? 1 : 0;
  const int y = !value.IsNull() && value.AsBool() ? 1 : 0;
  return x - y;
}

void TMBoolColumn::DoSetAsFloat(double value) {
  value_ = std::fabs(value) > 0;
}

void TMBoolColumn::DoSetAsString(const std::string& value) {
  // Only the text TRUE, in any ASCII case, is true; "1" or "yes" give false.
  value_ = SameTextAscii(value, "TRUE");
}

void TMBoolColumn::DoSetValue(const Variant& value) {
  switch (value.GetKind()) {
    case Variant::Kind::Bool:
      value_ = value.AsBool();
      return;
    case Variant::Kind::Null:
    case Variant::Kind::Bytes:
      value_ = false;
      return;
    // Every other kind, numbers included, is true only when its text equals TRUE in any ASCII
    // case.
    default:
      value_ = SameTextAscii(value.AsText(), "TRUE");
  }
}

void TMBoolColumn::DoReadStream(TStream& stream) {
  // Any nonzero byte reads as true; WriteStream always writes 1 or 0.
  value_ = ReadLE<uint8_t>(stream) != 0;
}

void TMBoolColumn::WriteStream(TStream& stream) const {
  WriteLE<uint8_t>(stream, value_ ? 1 : 0);
}

// ---------------------------------------------------------------- TMStringColumn

bool TMStringColumn::GetAsBoolean() const {
  return SameTextAscii(value_, "TRUE");
}

double TMStringColumn::GetAsFloat() const {
  double d = 0;
  return TryStrToFloat(value_, d) ? d : 0;
}

int32_t TMStringColumn::GetAsInteger() const {
  int32_t n = 0;
  return TryStrToInt(value_, n) ? n : 0;
}

TMCell TMStringColumn::AllocBuffer() const {
  TMCell cell{};
  cell.text = nullptr;
  return cell;
}

// A missing cell or a null text compares as the empty string. The comparison ignores ASCII case,
// so "abc" and "ABC" are equal.
int TMStringColumn::CompareBuffer(const TMCell* a, const TMCell* b) const {
  const std::string_view x = a && a->text ? std::string_view(*a->text) : std::string_view();
  const std::string_view y = b && b->text ? std::string_view(*b->text) : std::string_view();
  return Sign(static_cast<int64_t>(CompareTextAscii(x, y)));
}

int TMStringColumn::CompareVariant(const TMCell* a, const Variant& value) const {
  const std::string_view x = a && a->text ? std::string_view(*a->text) : std::string_view();
  return Sign(static_cast<int64_t>(CompareTextAscii(x, value.AsText())));
}

// The pointer is nulled after deleting, so a second call does nothing and SetBufferData allocates
// afresh.
void TMStringColumn::FreeBuffer(TMCell& cell) const {
  delete cell.text;
  cell.text = nullptr;
}

// A null text loads as the empty string, the same value that SetBufferData stores as null.
void TMStringColumn::GetBufferData(const TMCell& cell) {
  if (cell.text)
    value_ = *cell.text;
  else
    value_.clear();
}

// An empty text keeps no storage, so the many empty cells of a library cost
// nothing beyond the cell itself.
void TMStringColumn::SetBufferData(TMCell& cell) const {
  if (value_.empty())
    FreeBuffer(cell);
  else if (cell.text)
    *cell.text = value_;
  else
    cell.text = new std::string(value_);
}

void TMStringColumn::DoSetAsFloat(double value) {
  value_ = FloatToStr(value);
}

void TMStringColumn::DoSetAsInteger(int32_t value) {
  value_ = IntToStr(value);
}

void TMStringColumn::DoSetValue(const Variant& value) {
  value_ = value.IsNull() ? std::string() : value.AsText();
}

// A length of zero or less leaves the value empty. A positive length is checked against the bytes
// the stream still holds before memory is sized for it, and the bytes are unscrambled after
// reading.
void TMStringColumn::DoReadStream(TStream& stream) {
  const int32_t length = ReadLE<int32_t>(stream);
  value_.clear();
  if (length <= 0) return;
  CheckAvailable(stream, length);
  value_.resize(static_cast<size_t>(length));
  stream.ReadBuffer(value_.data(), length);
  ScrambleBytes(value_.data(), value_.size());
}

// An empty string is written as its 4-byte zero length alone. Otherwise the length is followed by
// the scrambled bytes, the same layout EncodeRow produces.
void TMStringColumn::WriteStream(TStream& stream) const {
  WriteLE(stream, static_cast<int32_t>(value_.size()));
  if (value_.empty()) return;
  std::string scrambled = ScrambleText(value_);
  stream.WriteBuffer(scrambled.data(), static_cast<int64_t>(scrambled.size()));
}

// ---------------------------------------------------------------- TMBlobColumn

TMCell TMBlobColumn::AllocBuffer() const {
  TMCell cell{};
  cell.blob = nullptr;
  return cell;
}

void TMBlobColumn::FreeBuffer(TMCell& cell) const {
  delete cell.blob;
  cell.blob = nullptr;
}

// Creates the cell's stream on first use, so a blob cell holds storage only once something is
// written to it.
TMemStream& TMBlobColumn::CurrentBlob() const {
  TMCell& cell = RequireCurrentCell();
  if (cell.blob == nullptr) cell.blob = new TMemStream();
  return *cell.blob;
}

std::string TMBlobColumn::GetAsString() const {
  TMemStream* blob = RequireCurrentCell().blob;
  if (blob == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(blob->Memory()),
                     static_cast<size_t>(blob->Size()));
}

Variant TMBlobColumn::GetValue() const {
  TMemStream* blob = RequireCurrentCell().blob;
  // A cell without a stream reads as an empty byte array rather than Null.
  if (blob == nullptr) return Variant(Variant::ByteArray());
  const uint8_t* bytes = blob->Memory();
  return Variant(Variant::ByteArray(bytes, bytes + blob->Size()));
}

// A cleared Variant frees the cell's stream. Otherwise the stream is cleared first; text is then
// stored as its raw bytes, and every other kind through AsBytes.
void TMBlobColumn::DoSetValue(const Variant& value) {
  TMCell& cell = RequireCurrentCell();
  if (value.IsClear()) {
    FreeBuffer(cell);
    return;
  }
  TMemStream& blob = CurrentBlob();
  blob.Clear();
  if (value.GetKind() == Variant::Kind::Text) {
    const std::string& text = value.AsText();
    blob.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    return;
  }
  const Variant::ByteArray& bytes = value.AsBytes();
  blob.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Without a current cell nothing is read. Otherwise a positive length, checked against the
// stream's remaining bytes, is copied into the cell's stream.
void TMBlobColumn::DoReadStream(TStream& stream) {
  if (CurrentCell() == nullptr) return;
  const int32_t length = ReadLE<int32_t>(stream);
  if (length <= 0) return;
  CheckAvailable(stream, length);
  CurrentBlob().CopyFrom(stream, length);
}

// A missing cell or stream writes a zero length and no bytes.
void TMBlobColumn::WriteStream(TStream& stream) const {
  TMCell* cell = CurrentCell();
  TMemStream* blob = cell ? cell->blob : nullptr;
  const int64_t size = blob ? blob->Size() : 0;
  WriteLE(stream, static_cast<int32_t>(size));
  if (size > 0) stream.WriteBuffer(blob->Memory(), size);
}

// Reading an empty cell allocates nothing: most blob cells of a library are empty.
void TMBlobColumn::SaveBlobToStream(TStream& dest) {
  TMemStream* blob = RequireCurrentCell().blob;
  if (blob != nullptr && blob->Size() > 0) dest.CopyFrom(*blob, 0);
}

// The current row is required even for an empty source, which then leaves the cell as it was.
void TMBlobColumn::LoadBlobFromStream(TStream& source) {
  RequireCurrentCell();
  if (source.Size() > 0) CurrentBlob().CopyFrom(source, 0);
}

// Turns a stored type byte into a column factory. An unknown type gives null, which
// TMColumns::LoadFromStream takes as the end of the column list.
TMColumnClass ColumnClassOfType(int typeId) {
  switch (typeId) {
    case kIntColumnType:
      return &NewColumn<TMIntColumn>;
    case kFloatColumnType:
      return &NewColumn<TMFloatColumn>;
    case kBoolColumnType:
      return &NewColumn<TMBoolColumn>;
    case kStringColumnType:
      return &NewColumn<TMStringColumn>;
    case kBlobColumnType:
      return &NewColumn<TMBlobColumn>;
    case kDateTimeColumnType:
      return &NewColumn<TMDateTimeColumn>;
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------- TMColumns

TMColumns::TMColumns(TMatrix& matrix) : matrix_(matrix), map_(30) {}

TMColumns::~TMColumns() = default;

TMColumn& TMColumns::Items(int index) const {
  if (index < 0 || index >= Count()) throw EMapOutOfBounds("The index is out of MapList bounds");
  return *columns_[static_cast<size_t>(index)];
}

// The order matters. The cells are freed while the column object still exists, since
// RemoveColumnCells calls its FreeBuffer; then the name entry and the object go. Later columns are
// renumbered so that index_, map index and position stay equal.
void TMColumns::Delete(int index) {
  Items(index);  // bounds check
  matrix_.RemoveColumnCells(index);
  map_.Delete(index);
  columns_.erase(columns_.begin() + index);
  for (size_t i = static_cast<size_t>(index); i < columns_.size(); ++i)
    columns_[i]->index_ = static_cast<int>(i);
}

TMColumn* TMColumns::FindColumn(std::string_view name) const {
  const TMapItem* item = map_.Find(name);
  return item ? static_cast<TMColumn*>(item->Object()) : nullptr;
}

// The column is stored before the cells are added, because AddColumnCells asks the last column for
// its fresh cell. Since the column is appended to both lists, its map index equals its index_.
TMColumn& TMColumns::AddColumn(std::unique_ptr<TMColumn> column) {
  if (!column) throw Exception("Can't add null column!");
  if (map_.Find(column->Name()))
    throw Exception("A column named " + column->Name() + " already existed!");
  TMColumn& added = *column;
  columns_.push_back(std::move(column));
  matrix_.AddColumnCells();
  added.matrix_ = &matrix_;
  added.index_ = Count() - 1;
  map_.Add(added.Name(), {}, &added);
  return added;
}

TMColumn& TMColumns::Add(TMColumnClass columnClass, std::string_view name) {
  return AddColumn(columnClass(name));
}

// Rows are released first, while every column can still free its cells. The column cells are then
// removed from the last index down, so no removal shifts one still to come.
void TMColumns::Clear() {
  matrix_.ClearRows();
  for (int i = Count() - 1; i >= 0; --i) matrix_.RemoveColumnCells(i);
  map_.Clear();
  columns_.clear();
}

// No column count is written. The list is the marker byte followed by one 33-byte descriptor per
// column, its name scrambled from its first byte and padded with zeros.
void TMColumns::SaveToStream(TStream& stream) const {
  WriteLE(stream, kColumnListMarker);
  for (const auto& column : columns_) {
    uint8_t descriptor[kDescriptorSize] = {};
    descriptor[0] = kColumnMarker;
    descriptor[1] = static_cast<uint8_t>(column->GetTypeID());
    descriptor[2] = static_cast<uint8_t>(column->Name().size());
    std::memcpy(descriptor + 3, column->Name().data(), column->Name().size());
    ScrambleBytes(reinterpret_cast<char*>(descriptor + 3), column->Name().size());
    stream.WriteBuffer(descriptor, kDescriptorSize);
  }
}

void TMColumns::LoadFromStream(TStream& stream) {
  uint8_t marker = 0;
  if (stream.Read(&marker, 1) != 1 || marker != kColumnListMarker)
    throw Exception("Error columns head stream");
  // Clearing drops all rows and columns, so a failed marker check leaves the table untouched, but
  // a load past it starts from nothing.
  Clear();
  for (;;) {
    const int64_t start = stream.Position();
    uint8_t descriptor[kDescriptorSize];
    const int64_t got = stream.Read(descriptor, kDescriptorSize);
    // A descriptor counts only with the column marker, a known type, all 33 bytes read and a name
    // that is not empty after trimming. The name length is capped at 30 whatever the length byte
    // says.
    TMColumnClass columnClass =
        got >= 2 && descriptor[0] == kColumnMarker ? ColumnClassOfType(descriptor[1]) : nullptr;
    std::string name;
    if (columnClass && got == kDescriptorSize) {
      const size_t length = std::min<size_t>(descriptor[2], kMaxNameLength);
      name.assign(reinterpret_cast<const char*>(descriptor + 3), length);
      ScrambleBytes(name.data(), name.size());
      name = std::string(TrimText(name));
    }
    // The list has no count: a row count whose bytes happen to look like a
    // descriptor ends it when a complete chain of row records follows it.
    if (name.empty() || matrix_.RowRecordsFollow(stream, start)) {
      stream.SetPosition(start);
      return;
    }
    // Add trims and upper-cases the name again and throws on a duplicate name.
    stream.SetPosition(start + kDescriptorSize);
    Add(columnClass, name);
  }
}

// ---------------------------------------------------------------- TMatrix

TMatrix::TMatrix() : columns_(*this) {}

TMatrix::~TMatrix() {
  for (int r = 0; r < rows_.Count(); ++r) ReleaseRow(rows_.Row(r));
}

// Lets each column free what its cell owns; plain value cells own nothing.
void TMatrix::ReleaseRow(TMCell* row) {
  for (int i = 0; i < rows_.Width(); ++i) columns_.Items(i).FreeBuffer(row[i]);
}

// freshRow_ keeps one empty cell per column, the template Append hands to rows_ for every new row,
// so it grows with each column added.
void TMatrix::AddColumnCells() {
  const TMCell fresh = columns_.Items(columns_.Count() - 1).AllocBuffer();
  freshRow_.push_back(fresh);
  rows_.AppendColumn(fresh);
}

void TMatrix::RemoveColumnCells(int columnIndex) {
  const TMColumn& column = columns_.Items(columnIndex);
  for (int r = 0; r < rows_.Count(); ++r) column.FreeBuffer(rows_.Row(r)[columnIndex]);
  rows_.RemoveColumn(columnIndex);
  freshRow_.erase(freshRow_.begin() + columnIndex);
}

TMColumn& TMatrix::AddColumn(TMColumnClass columnClass, std::string_view name) {
  TMColumn& column = columns_.Add(columnClass, name);
  Resync();
  return column;
}

// Bof and Eof are judged before clamping. After a Next past the last of 3 rows, current_ is 3 and
// Eof is set; current_ is then clamped back to 2, so the columns still show the last row. With no
// rows the columns keep their old values.
void TMatrix::Resync() {
  const int rowCount = RowCount();
  bof_ = rowCount == 0 || current_ < 0;
  eof_ = rowCount == 0 || current_ >= rowCount;
  if (rowCount == 0) return;
  current_ = std::clamp(current_, 0, rowCount - 1);
  const TMCell* row = rows_.Row(current_);
  for (int i = 0; i < ColumnCount(); ++i) columns_.Items(i).GetBufferData(row[i]);
}

void TMatrix::First() {
  current_ = 0;
  Resync();
}

void TMatrix::Next() {
  // A further Next at the end keeps Eof set instead of re-arming the cursor
  // on the last row.
  if (eof_) return;
  ++current_;
  Resync();
}

// The new row's index is the old row count, so it becomes current and its columns load the
// template values.
void TMatrix::Append() {
  current_ = RowCount();
  rows_.Append(freshRow_.data());
  Resync();
}

// An out-of-range index is ignored. The cursor keeps its number, so deleting the last row moves it
// to the new last row through the clamp in Resync.
void TMatrix::DeleteRow(int index) {
  if (index < 0 || index >= RowCount()) return;
  ReleaseRow(rows_.Row(index));
  rows_.Erase(index);
  Resync();
}

void TMatrix::ClearRows() {
  current_ = 0;
  for (int r = rows_.Count() - 1; r >= 0; --r) ReleaseRow(rows_.Row(r));
  rows_.Clear();
  Resync();
}

// columns_.Clear also clears every row, so afterwards the table has neither rows nor columns.
void TMatrix::Clear() {
  columns_.Clear();
  Resync();
}

TMCell* TMatrix::CurrentCell(int columnIndex) {
  if (IsEmpty() || columnIndex < 0 || columnIndex >= rows_.Width()) return nullptr;
  return &rows_.Row(current_)[columnIndex];
}

// Type IDs in column order; EncodeRow and the readers switch on these instead of calling each
// column's virtual methods.
std::vector<int> TMatrix::ColumnTypes() const {
  std::vector<int> types;
  for (int i = 0; i < ColumnCount(); ++i) types.push_back(columns_.Items(i).GetTypeID());
  return types;
}

// One row record straight from the cells: the bytes each column's WriteStream
// gives for the value its GetBufferData loads, without a virtual call per value.
void TMatrix::EncodeRow(const TMCell* row, const std::vector<int>& types, std::string& record) {
  // The layout is a marker byte, a 4-byte end offset, then each value: 4 bytes for an int, 8 for a
  // float or date-time, 1 for a bool, and a 4-byte length plus bytes for a string or blob. An int
  // column and the string "AB" give 1+4+4+4+2 = 15 bytes.
  record.assign(1, static_cast<char>(kRowMarker));
  record.append(4, '\0');  // row end, patched by the caller
  for (size_t i = 0; i < types.size(); ++i) {
    const TMCell& cell = row[i];
    switch (types[i]) {
      case kIntColumnType:
        AppendLE(record, cell.asInteger);
        break;
      case kFloatColumnType:
      case kDateTimeColumnType:
        AppendLE(record, cell.asFloat);
        break;
      case kBoolColumnType:
        record.push_back(cell.asBoolean ? 1 : 0);
        break;
      case kStringColumnType: {
        const int32_t length = cell.text ? static_cast<int32_t>(cell.text->size()) : 0;
        AppendLE(record, length);
        if (length > 0) {
          const size_t at = record.size();
          record += *cell.text;
          // The key starts again at this string's first byte, matching
          // TMStringColumn::WriteStream.
          ScrambleBytes(record.data() + at, static_cast<size_t>(length));
        }
        break;
      }
      case kBlobColumnType: {
        const int32_t length = cell.blob ? static_cast<int32_t>(cell.blob->Size()) : 0;
        AppendLE(record, length);
        if (length > 0)
          record.append(reinterpret_cast<const char*>(cell.blob->Memory()),
                        static_cast<size_t>(length));
        break;
      }
    }
  }
}

// Signature, version, end offset, column list, row count.
void TMatrix::WriteStreamHead(TStream& stream, uint32_t endOffset, uint32_t rowCount) const {
  stream.WriteBuffer(kSignature, sizeof kSignature);
  WriteLE<uint16_t>(stream, 1);
  WriteLE<uint32_t>(stream, endOffset);
  columns_.SaveToStream(stream);
  WriteLE(stream, rowCount);
}

// The head is signature 8, version 2, end offset 4 and list marker 1, then 33 bytes per column and
// the 4-byte row count. Two columns give 8+2+4+1+66+4 = 85 bytes.
int64_t TMatrix::StreamHeadSize() const {
  return static_cast<int64_t>(sizeof kSignature) + 2 + 4 + 1 +
         static_cast<int64_t>(ColumnCount()) * kDescriptorSize + 4;
}

// Adds up the same sizes EncodeRow would write for the current row, so a caller can learn a
// record's length without encoding it; throws when there is no current row.
int64_t TMatrix::CurrentRowRecordSize(const std::vector<int>& types) {
  if (IsEmpty()) throw Exception("The table has no current row to write");
  const TMCell* row = rows_.Row(current_);
  int64_t size = 1 + 4;
  for (size_t i = 0; i < types.size(); ++i) {
    const TMCell& cell = row[i];
    switch (types[i]) {
      case kIntColumnType:
        size += 4;
        break;
      case kFloatColumnType:
      case kDateTimeColumnType:
        size += 8;
        break;
      case kBoolColumnType:
        size += 1;
        break;
      case kStringColumnType:
        size += 4 + (cell.text ? static_cast<int64_t>(cell.text->size()) : 0);
        break;
      case kBlobColumnType:
        size += 4 + (cell.blob ? cell.blob->Size() : 0);
        break;
    }
  }
  return size;
}

// recordOffset is where the record starts, counted from the form's base. The row end stored after
// the marker is that offset plus the record length, and a record reaching past the 32-bit range
// throws before anything is written. Returns the bytes written so the caller can advance its
// offset.
int64_t TMatrix::WriteCurrentRowRecord(TStream& stream, int64_t recordOffset,
                                       const std::vector<int>& types, std::string& record) {
  if (IsEmpty()) throw Exception("The table has no current row to write");
  EncodeRow(rows_.Row(current_), types, record);
  const int64_t end = recordOffset + static_cast<int64_t>(record.size());
  if (end > std::numeric_limits<uint32_t>::max())
    throw Exception("The table is too large for its stream form");
  const uint32_t rowEnd = static_cast<uint32_t>(end);
  StoreLE(record.data() + 1, rowEnd);
  stream.WriteBuffer(record.data(), static_cast<int64_t>(record.size()));
  return static_cast<int64_t>(record.size());
}

void TMatrix::SaveToStream(TStream& stream) {
  const int64_t base = stream.Position();
  // The end offset sits right after the signature and the 2 version bytes. It is written as 0 and
  // patched once every row has been written.
  const int64_t endOffsetAt = base + sizeof kSignature + 2;
  WriteStreamHead(stream, 0, static_cast<uint32_t>(RowCount()));
  const std::vector<int> types = ColumnTypes();
  // Offsets are counted from the form's start, so each row end is the form length so far: with an
  // 85-byte head, a first 15-byte record ends at 100.
  int64_t offset = stream.Position() - base;
  std::string record;
  for (int r = 0; r < rows_.Count(); ++r) {
    EncodeRow(rows_.Row(r), types, record);
    offset += static_cast<int64_t>(record.size());
    if (offset > std::numeric_limits<uint32_t>::max())
      throw Exception("The table is too large for its stream form");
    const uint32_t rowEnd = static_cast<uint32_t>(offset);
    StoreLE(record.data() + 1, rowEnd);
    stream.WriteBuffer(record.data(), static_cast<int64_t>(record.size()));
  }
  // PatchU32 returns to the position after the last row, so the stream is left at the end of the
  // form.
  PatchU32(stream, endOffsetAt, offset);
  // Left at its end, as a walk with Next leaves it: the last row current and Eof set.
  current_ = RowCount() - 1;
  Resync();
  eof_ = true;
}

void TMatrix::LoadFromStream(TStream& stream) {
  const int64_t base = stream.Position();
  // Only the signature is compared; the two version bytes that follow are passed over.
  uint8_t head[10];
  if (stream.Read(head, sizeof head) != sizeof head ||
      std::memcmp(head, kSignature, sizeof kSignature) != 0)
    throw Exception("Invlid stream format");
  const uint32_t endOffset = ReadLE<uint32_t>(stream);

  // Clears the load window on every way out, throws included, so RowRecordsFollow probes only
  // during a load.
  struct LoadScope {
    TMatrix& matrix;
    ~LoadScope() { matrix.loadBase_ = matrix.loadEnd_ = -1; }
  } scope{*this};
  loadBase_ = base;
  loadEnd_ = endOffset;
  // A probe budget shared by every descriptor test of this load: an end offset of 100000 allows
  // 21024 record steps.
  probeSteps_ = endOffset / 5 + 1024;
  columns_.LoadFromStream(stream);
  ReadRows(stream, base);
  // Bytes between the last row read and the recorded end are skipped.
  stream.SetPosition(base + endOffset);
  First();
}

void TMatrix::ReadRows(TStream& stream, int64_t base) {
  const uint32_t count = ReadLE<uint32_t>(stream);
  ClearRows();
  const int64_t size = stream.Size();
  // Every row record takes at least five bytes, which bounds what a damaged
  // row count can make us reserve.
  rows_.Reserve(std::min<size_t>(
      count, static_cast<size_t>(std::max<int64_t>(size - stream.Position(), 0) / 5)));
  // A memory stream gets the path that decodes its bytes directly.
  if (auto* memory = dynamic_cast<TMemStream*>(&stream))
    ReadRowsFromMemory(*memory, base, count);
  else
    ReadRowsFromStream(stream, base, count);
}

// Stops without error at the row count, at the end of the stream, or at a byte that is not the row
// marker. Append makes each new row current, so each column reads its value into value_ and
// SetBufferData stores it in that row's cell.
void TMatrix::ReadRowsFromStream(TStream& stream, int64_t base, uint32_t remaining) {
  const int64_t size = stream.Size();
  const int columnCount = ColumnCount();
  uint8_t marker = 0;
  while (remaining > 0 && stream.Read(&marker, 1) == 1 && marker == kRowMarker) {
    Append();
    // Row ends are stored relative to the form's base.
    const int64_t rowEnd = base + ReadLE<uint32_t>(stream);
    TMCell* row = rows_.Row(current_);
    for (int i = 0; i < columnCount; ++i) {
      TMColumn& column = columns_.Items(i);
      column.DoReadStream(stream);
      column.SetBufferData(row[i]);
    }
    // Bytes beyond the known columns are skipped; an end before the values
    // just read or beyond the stream is damage, not data.
    if (rowEnd < stream.Position() || rowEnd > size) throw Exception("Error row stream");
    stream.SetPosition(rowEnd);
    --remaining;
  }
}

// The same reading as ReadRowsFromStream, decoding the values of a stream
// form in memory straight into the cells: tables of a library hold hundreds
// of thousands of rows.
void TMatrix::ReadRowsFromMemory(TMemStream& stream, int64_t base, uint32_t remaining) {
  const uint8_t* const begin = stream.Memory();
  const int64_t size = stream.Size();
  int64_t at = stream.Position();
  // Hands out the next count bytes and advances, throwing when fewer remain, so every length read
  // from the form is bounded by its size.
  const auto take = [&](int64_t count) {
    if (count > size - at) throw Exception("Stream read error");
    const uint8_t* p = begin + at;
    at += count;
    return p;
  };
  const std::vector<int> types = ColumnTypes();
  while (remaining > 0 && at < size && begin[at] == kRowMarker) {
    ++at;
    const auto rowEndOffset = LoadLE<uint32_t>(take(4));
    const int64_t rowEnd = base + rowEndOffset;
    // Rows go to rows_ directly, skipping Append and its Resync for each row; the cursor is set
    // once after the loop.
    TMCell* row = rows_.Append(freshRow_.data());
    for (size_t i = 0; i < types.size(); ++i) {
      TMCell& cell = row[i];
      switch (types[i]) {
        case kIntColumnType:
          cell.asInteger = LoadLE<int32_t>(take(4));
          break;
        case kFloatColumnType:
        case kDateTimeColumnType:
          cell.asFloat = LoadLE<double>(take(8));
          break;
        case kBoolColumnType:
          cell.asBoolean = *take(1) != 0 ? 1 : 0;
          break;
        case kStringColumnType:
        case kBlobColumnType: {
          const auto length = LoadLE<int32_t>(take(4));
          // A length of zero or less leaves the cell as the template made it, with no storage.
          if (length <= 0) break;
          const uint8_t* bytes = take(length);
          if (types[i] == kStringColumnType) {
            cell.text =
                new std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
            ScrambleBytes(cell.text->data(), cell.text->size());
          } else {
            cell.blob = new TMemStream();
            cell.blob->WriteBuffer(bytes, length);
          }
          break;
        }
      }
    }
    if (rowEnd < at || rowEnd > size) throw Exception("Error row stream");
    at = rowEnd;
    --remaining;
  }
  stream.SetPosition(at);
  // The last row read becomes current, as it does in ReadRowsFromStream, where each Append makes
  // its row current.
  current_ = RowCount() - 1;
  Resync();
}

// Tells TMColumns::LoadFromStream whether the 4 bytes at position can be the row count. The
// records it implies must chain, each starting with the marker and ending at least 5 bytes after
// its start and not beyond the form's end. Outside a load it answers false, and the stream
// position is always restored.
bool TMatrix::RowRecordsFollow(TStream& stream, int64_t position) const {
  if (loadBase_ < 0) return false;
  const int64_t end = loadBase_ + loadEnd_;
  const int64_t back = stream.Position();
  stream.SetPosition(position);
  uint8_t countBytes[4] = {};
  bool follows = stream.Read(countBytes, 4) == 4;
  const auto count = LoadLE<uint32_t>(countBytes);
  // Five bytes per record bound the count: with the end at 200 and the count at 150, at most
  // (200-150-4)/5 = 9 records fit.
  follows = follows && count <= (end - position - 4) / 5;
  int64_t at = position + 4;
  for (uint32_t i = 0; follows && i < count; ++i) {
    // Crafted bytes could make every descriptor start a long walk; the
    // budget keeps the probing linear in the size of the stream form.
    if (--probeSteps_ < 0) {
      follows = false;
      break;
    }
    uint8_t record[5] = {};
    stream.SetPosition(at);
    follows = stream.Read(record, 5) == 5 && record[0] == kRowMarker;
    const auto rowEnd = LoadLE<uint32_t>(record + 1);
    follows = follows && loadBase_ + rowEnd >= at + 5 && loadBase_ + rowEnd <= end;
    at = loadBase_ + rowEnd;
  }
  // The chain must end exactly at the form's end; a shorter or longer chain means these bytes are
  // not the row count.
  follows = follows && at == end;
  stream.SetPosition(back);
  return follows;
}

// Checks a form in memory against what the schema's table would write, calling visitRow with each
// row's raw value bytes; string values are passed still scrambled. Any byte that loading would
// read differently, or that saving would not write back the same, makes it return false. rowCount
// is set once the head checks pass, even if a later row fails.
bool IsWrittenForm(const uint8_t* form, int64_t size, const TMatrix& schema,
                   const std::function<bool(const std::vector<TFormValue>&)>& visitRow,
                   uint32_t& rowCount) {
  // The head but the row count: signature, version, the form's own size as
  // its end, and the schema's column descriptors with their zero padding.
  const int64_t headSize = schema.StreamHeadSize();
  if (size < headSize || size > std::numeric_limits<uint32_t>::max()) return false;
  TMemStream head;
  schema.WriteStreamHead(head, static_cast<uint32_t>(size), 0);
  // All but the last 4 bytes are compared, since the built head carries a row count of 0; for two
  // columns that is 81 bytes.
  if (std::memcmp(form, head.Memory(), static_cast<size_t>(headSize - 4)) != 0) return false;
  // Loading probes each descriptor, and what follows the last one, for a row
  // count with its rows: where such a reading is possible the columns loaded
  // could differ from the schema's.
  const int columnCount = schema.ColumnCount();
  const int64_t firstDescriptor = headSize - 4 - int64_t{kDescriptorSize} * columnCount;
  for (int c = 0; c <= columnCount; ++c) {
    const int64_t at = firstDescriptor + int64_t{kDescriptorSize} * c;
    const auto count = LoadLE<uint32_t>(form + at);
    // A descriptor whose first 4 bytes could pass RowRecordsFollow's count bound, or a row count
    // whose first byte is the column marker, rejects the form, since loading could read it
    // differently.
    if (c < columnCount ? count <= (size - at - 4) / 5 : form[at] == kColumnMarker) return false;
  }
  rowCount = LoadLE<uint32_t>(form + headSize - 4);

  std::vector<int> types;
  for (int c = 0; c < columnCount; ++c) types.push_back(schema.Columns(c).GetTypeID());
  std::vector<TFormValue> values(types.size());
  // From here each row must start with the marker and hold exactly its values up to its stored
  // end, and the last row must end at the form's end.
  int64_t at = headSize;
  for (uint32_t r = 0; r < rowCount; ++r) {
    if (size - at < 5 || form[at] != kRowMarker) return false;
    const auto end = LoadLE<uint32_t>(form + at + 1);
    int64_t p = at + 5;
    for (size_t c = 0; c < types.size(); ++c) {
      int64_t n = 0;
      switch (types[c]) {
        case kIntColumnType:
          n = 4;
          break;
        case kFloatColumnType:
        case kDateTimeColumnType:
          n = 8;
          break;
        case kBoolColumnType:
          // Any byte but 0 reads as true and is written back as 1.
          if (size - p < 1 || form[p] > 1) return false;
          n = 1;
          break;
        case kStringColumnType:
        case kBlobColumnType: {
          if (size - p < 4) return false;
          const auto length = LoadLE<int32_t>(form + p);
          if (length < 0) return false;  // reads as empty, written back as 0
          p += 4;
          n = length;
          break;
        }
        default:
          return false;
      }
      if (size - p < n) return false;
      values[c] = {form + p, n};
      p += n;
    }
    // Bytes after the known values are skipped when loading.
    if (end != p || !visitRow(values)) return false;
    at = p;
  }
  return at == size;
}

}  // namespace xxj
