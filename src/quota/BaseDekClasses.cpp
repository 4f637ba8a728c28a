/*
 * Implements the table-row base: each row keeps its typed values in a byte block laid out by its
 * class catalogue, its strings in a separate malloc'd text block, and owned streams or row lists
 * as pointers stored in the block's slots. AllocateRow and the constructor cooperate through a
 * thread-local record, so a row made with new gets its value block in the same allocation, right
 * behind the object. Index accessors check the property's type, then read or write its slot.
 * MapColumns decides once per table how each column's cell travels. LoadMapped, LoadFormValues,
 * AppendRecordValues and SaveToMatrix then move cells by that map, and LoadFromMatrix and the slow
 * path of SaveToMatrix go by column name.
 */
#include "quota/BaseDekClasses.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "filedb/MatrixData.h"
#include "filedb/MemStream.h"
#include "quota/RowArena.h"
#include "quota/RowClassRegistry.h"
#include "support/base/Errors.h"
#include "support/base/LittleEndian.h"
#include "support/base/TextEncoding.h"

namespace xxj {

// Which object an object-typed property holds; decided when the catalogue is built.
enum class THolds : uint8_t { None, Stream, List, Unregistered, NotPublishable };

namespace {

THolds HoldsOf(const TClsProp& prop);

// Object types count as integer-like so GetIntValue can read a reference as a number, while
// SetIntValue still refuses to assign them.
bool IsIntegerLike(TPropType t) {
  return t == TPropType::Integer || t == TPropType::Boolean || IsObjectType(t);
}
// DateTime shares the Double slot handling: both are 8-byte doubles.
bool IsFloat(TPropType t) {
  return t == TPropType::Double || t == TPropType::DateTime;
}
bool IsString(TPropType t) {
  return t == TPropType::String;
}

// Worked: 0 gives 0, 200 gives 200, 256 and -1 both give 1.
uint8_t BooleanOrdinal(int64_t value) {
  // A boolean keeps its ordinal in one byte; a value that does not fit stays true.
  if (value >= 0 && value <= 255) return static_cast<uint8_t>(value);
  return 1;
}

}  // namespace

// --- TBaseDek: construction -----------------------------------------------------------

const TRowClass& TBaseDek::ClassRef() {
  // Built once, on first call; the empty list means no properties of its own, and nullptr stands
  // where XXJ_DEFINE_ROW_CLASS passes its factory lambda.
  static const TRowClass cls("TBaseDek", &CustomObjectClass(), {}, nullptr);
  return cls;
}

namespace {

// Typed stream and list properties decide at once; a plain Object decides by its class name,
// compared case-insensitively. Stream names are checked first, then the list name. A
// TCustomObjList or any registered row class, e.g. a registered "TDek_X", gives NotPublishable,
// and any other name gives Unregistered.
THolds HoldsOf(const TClsProp& prop) {
  switch (prop.type) {
    case TPropType::MemoryStream:
      return THolds::Stream;
    case TPropType::ObjList:
      return THolds::List;
    case TPropType::Object:
      break;
    default:
      return THolds::None;
  }
  if (SameTextAscii(prop.className, "TMemoryStream") || SameTextAscii(prop.className, "TMemStream"))
    return THolds::Stream;
  if (SameTextAscii(prop.className, "TDekObjList")) return THolds::List;
  if (SameTextAscii(prop.className, "TCustomObjList") || FindRowClass(prop.className))
    return THolds::NotPublishable;
  return THolds::Unregistered;
}

}  // namespace

namespace {

// The row AllocateRow has just made room for; its constructor takes the
// value block behind it.
struct TPendingRow {
  // Start of the allocation; the constructor recognises its own row by comparing this address with
  // `this`.
  void* address = nullptr;
  // Object size rounded up to 8, which is also the value block's offset from address.
  std::size_t head = 0;
};
// Per thread, so allocations on different threads cannot take each other's record; it lives only
// from operator new to the constructor.
thread_local TPendingRow pendingRow;

}  // namespace

// size is sizeof the most-derived class, passed by the macro's operator new. Worked: size 44
// rounds to head 48, so one allocation of 48 + BlockSize bytes holds the object, then an 8-aligned
// block.
void* TBaseDek::AllocateRow(std::size_t size, const TRowClass& cls) {
  const TClsInfo& info = TClassInfoManager::Instance().Find(cls);
  const std::size_t head = (size + 7) & ~std::size_t{7};
  void* address = RowArena::Allocate(head + info.BlockSize());
  pendingRow = {address, head};
  return address;
}

// Frees the object and any trailing block in one call; a separately owned block was already
// released by the destructor.
void TBaseDek::operator delete(void* row) {
  RowArena::Free(row);
}

// A trailing block sits exactly at the object's end as the catalogue records it; any other
// non-null block came from new[] and belongs to this row.
bool TBaseDek::OwnsBlock() const {
  return values_ && values_ != reinterpret_cast<const std::byte*>(this) + info_->InstanceSize();
}

// A row whose address matches the pending record was made by AllocateRow and takes the trailing
// block; any other row, e.g. one on the stack, gets its own new[] block.
TBaseDek::TBaseDek(const TRowClass& cls) : info_(&TClassInfoManager::Instance().Find(cls)) {
  const std::size_t size = info_->BlockSize();
  if (pendingRow.address == this) {
    info_->instanceSize_ = static_cast<uint32_t>(pendingRow.head);
    if (size > 0) values_ = reinterpret_cast<std::byte*>(this) + pendingRow.head;
  } else if (size > 0) {
    values_ = new std::byte[size];
  }
  // Cleared before anything can throw, so a later row built at the same address, e.g. a reused
  // stack slot, is not mistaken for an arena row.
  pendingRow = {};
  // Zeroing leaves every object slot null, so FreeObjects after a failure deletes only what the
  // loop has already made.
  if (values_) std::memset(values_, 0, size);
  try {
    // Pointers go into the byte block by memcpy, which assumes nothing about the slot's alignment;
    // a None property keeps a null slot.
    for (const int index : info_->ObjectProps()) {
      const TClsProp& prop = info_->Props(index);
      void* object = nullptr;
      switch (HoldsOf(prop)) {
        case THolds::Stream:
          object = new TMemStream;
          break;
        case THolds::List:
          object = new TDekObjList(true);
          break;
        case THolds::Unregistered:
          throw Exception(prop.name + ": havn't register class");
        case THolds::NotPublishable:
          throw Exception(cls.Name() + "." + prop.name + " can not define in published");
        case THolds::None:
          break;
      }
      std::memcpy(Slot(prop), &object, sizeof object);
    }
  } catch (...) {
    FreeObjects();
    if (OwnsBlock()) delete[] values_;
    throw;
  }
}

// Only Stream and List slots can be non-null, since the constructor stores null otherwise, so
// anything not a stream is deleted as a list. Zeroing each slot makes a second call do nothing.
void TBaseDek::FreeObjects() {
  for (const int index : info_->ObjectProps()) {
    const TClsProp& prop = info_->Props(index);
    void* object = nullptr;
    std::memcpy(&object, Slot(prop), sizeof object);
    if (!object) continue;
    if (HoldsOf(prop) == THolds::Stream)
      delete static_cast<TMemStream*>(object);
    else
      delete static_cast<TDekObjList*>(object);
    std::memset(Slot(prop), 0, sizeof object);
  }
}

// Objects go first because their pointers live in the block freed last; texts_ came from
// calloc/realloc, hence free.
TBaseDek::~TBaseDek() {
  FreeObjects();
  std::free(texts_);
  if (OwnsBlock()) delete[] values_;
}

// --- TBaseDek: typed access by index -------------------------------------------------------

const TClsProp& TBaseDek::Prop(int index) const {
  if (index < 0 || index >= info_->Count())
    throw Exception(ClassName() + ": property index out of range: " + std::to_string(index));
  return info_->Props(index);
}

// The predicate picks the accepted types, e.g. IsFloat lets Double and DateTime through, and what
// completes the message "Cls.Name is not a float property".
const TClsProp& TBaseDek::PropOfKind(int index, bool (*accepts)(TPropType),
                                     const char* what) const {
  const TClsProp& prop = Prop(index);
  if (!accepts(prop.type))
    throw Exception(ClassName() + "." + prop.name + " is not " + what + " property");
  return prop;
}

// Integer reads 4 bytes; Boolean reads its one-byte ordinal, 0 to 255.
int32_t TBaseDek::GetIntValue(int index) const {
  const TClsProp& prop = PropOfKind(index, IsIntegerLike, "an integer");
  if (prop.type == TPropType::Integer) {
    int32_t v;
    std::memcpy(&v, Slot(prop), 4);
    return v;
  }
  if (prop.type == TPropType::Boolean) return *reinterpret_cast<const uint8_t*>(Slot(prop));
  // An object property reads as the low half of its address, the platform's
  // integer view of an object reference.
  uintptr_t address;
  std::memcpy(&address, Slot(prop), sizeof address);
  return static_cast<int32_t>(static_cast<uint32_t>(address));
}

// Widens the 32-bit reading, so the same type checks apply and no property yields a value beyond
// 32 bits.
int64_t TBaseDek::GetInt64Value(int index) const {
  return GetIntValue(index);
}

double TBaseDek::GetFloatValue(int index) const {
  double v;
  std::memcpy(&v, Slot(PropOfKind(index, IsFloat, "a float")), 8);
  return v;
}

// For a string, prop.offset is the string's slot number, not a byte offset. Worked: with 3 strings
// "ab", "" and "xyz" the ends are 2, 2 and 5, and the bytes start at texts_+12; slot 2 reads from
// 2 to 5, giving "xyz". The view points into texts_ and dies with the next SetStrValue on this
// row.
std::string_view TBaseDek::GetStrView(int index) const {
  const TClsProp& prop = PropOfKind(index, IsString, "a string");
  if (!texts_) return {};
  const int n = info_->StringCount();
  const uint32_t slot = prop.offset;
  const uint32_t begin = slot == 0 ? 0 : LoadLE<uint32_t>(texts_ + 4 * (slot - 1));
  const uint32_t end = LoadLE<uint32_t>(texts_ + 4 * slot);
  return std::string_view(texts_ + 4 * n + begin, end - begin);
}

std::string TBaseDek::GetStrValue(int index) const {
  return std::string(GetStrView(index));
}

std::u16string TBaseDek::GetWideStrValue(int index) const {
  return Utf16FromGbk(GetStrView(index));
}

// Uses Prop rather than PropOfKind so an object property and a non-integer property get different
// messages.
void TBaseDek::SetIntValue(int index, int32_t value) {
  const TClsProp& prop = Prop(index);
  if (prop.type == TPropType::Integer)
    std::memcpy(Slot(prop), &value, 4);
  else if (prop.type == TPropType::Boolean)
    *reinterpret_cast<uint8_t*>(Slot(prop)) = BooleanOrdinal(value);
  else if (IsObjectType(prop.type))
    throw Exception(ClassName() + "." + prop.name + ": an owned object cannot be assigned");
  else
    throw Exception(ClassName() + "." + prop.name + " is not an integer property");
}

// Booleans come first so wide values still reach BooleanOrdinal, e.g. 1<<40 stores 1 rather than
// raising the range error.
void TBaseDek::SetInt64Value(int index, int64_t value) {
  if (Prop(index).type == TPropType::Boolean) {
    *reinterpret_cast<uint8_t*>(Slot(Prop(index))) = BooleanOrdinal(value);
    return;
  }
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    throw Exception(ClassName() + "." + Prop(index).name +
                    ": value out of range: " + std::to_string(value));
  SetIntValue(index, static_cast<int32_t>(value));
}

void TBaseDek::SetFloatValue(int index, double value) {
  std::memcpy(Slot(PropOfKind(index, IsFloat, "a float")), &value, 8);
}

// An empty value on a row without texts_ changes nothing, since an absent block already reads
// every string as empty.
void TBaseDek::SetStrValue(int index, std::string_view value) {
  const TClsProp& prop = PropOfKind(index, IsString, "a string");
  if (!texts_ && value.empty()) return;
  const int n = info_->StringCount();
  // The value may live in this very block, which is about to move.
  std::string own;
  // A value viewing texts_ is copied first: realloc may move the block, and the memmove below may
  // overwrite the value's bytes.
  if (texts_ && value.data() >= texts_ &&
      value.data() < texts_ + 4 * n + LoadLE<uint32_t>(texts_ + 4 * (n - 1))) {
    own.assign(value);
    value = own;
  }
  const uint32_t slot = prop.offset;
  const size_t header = 4 * static_cast<size_t>(n);
  const uint32_t total = texts_ ? LoadLE<uint32_t>(texts_ + 4 * (n - 1)) : 0;
  const uint32_t begin = texts_ && slot > 0 ? LoadLE<uint32_t>(texts_ + 4 * (slot - 1)) : 0;
  const uint32_t end = texts_ ? LoadLE<uint32_t>(texts_ + 4 * slot) : 0;
  const size_t newTotal = size_t{total} - (end - begin) + value.size();
  // Offsets are 32-bit, so the whole text of a row must stay within 4 GiB.
  if (newTotal > std::numeric_limits<uint32_t>::max())
    throw Exception(ClassName() + "." + prop.name + ": text too long");
  const size_t tail = total - end;
  // calloc zeroes the header, so before the shift below every end offset is 0, which is right for
  // an all-empty row.
  if (!texts_) {
    texts_ = static_cast<char*>(std::calloc(header + newTotal, 1));
    if (!texts_) throw std::bad_alloc();
  } else if (newTotal > total) {
    char* grown = static_cast<char*>(std::realloc(texts_, header + newTotal));
    if (!grown) throw std::bad_alloc();
    texts_ = grown;
  }
  char* bytes = texts_ + header;
  // Worked on "ab","","xyz": setting slot 0 to "q" gives begin 0, end 2, tail 3. The memmove
  // shifts "xyz" left by one, "q" is copied in, and the ends 2,2,5 become 1,1,4 through the loop
  // below.
  std::memmove(bytes + begin + value.size(), bytes + end, tail);
  std::memcpy(bytes + begin, value.data(), value.size());
  const int64_t delta = static_cast<int64_t>(value.size()) - (end - begin);
  // Only ends from this slot onward shift; earlier slots end at or before begin. The int64 sum
  // wraps to uint32 correctly when delta is negative.
  for (int s = static_cast<int>(slot); s < n; ++s)
    StoreLE<uint32_t>(texts_ + 4 * s,
                      static_cast<uint32_t>(LoadLE<uint32_t>(texts_ + 4 * s) + delta));
}

// Stored bytes are GBK; a character GBK cannot hold is whatever GbkFromUtf16 makes of it.
void TBaseDek::SetWideStrValue(int index, std::u16string_view value) {
  SetStrValue(index, GbkFromUtf16(value));
}

TPropTypeKind TBaseDek::PropKind(int index) const {
  return Prop(index).kind;
}

int TBaseDek::PropIndex(std::string_view name) const {
  return info_->PropIndex(name);
}

// The stream stays owned by the row; nullptr for a property holding no stream.
TMemStream* TBaseDek::StreamValue(int index) const {
  const TClsProp& prop = Prop(index);
  if (!IsObjectType(prop.type) || HoldsOf(prop) != THolds::Stream) return nullptr;
  TMemStream* stream;
  std::memcpy(&stream, Slot(prop), sizeof stream);
  return stream;
}

TDekObjList* TBaseDek::ListValue(int index) const {
  const TClsProp& prop = Prop(index);
  if (!IsObjectType(prop.type) || HoldsOf(prop) != THolds::List) return nullptr;
  TDekObjList* list;
  std::memcpy(&list, Slot(prop), sizeof list);
  return list;
}

// --- TBaseDek: by name, copies -------------------------------------------------------------

std::string TBaseDek::ColumnToProp(std::string_view name) const {
  // Worked with alias "Unit": column "unit" gives property "Unit_", in the alias's own spelling,
  // and PropToColumn turns "unit_" back into "Unit".
  const char* alias = ClassType().ColumnAlias();
  if (alias && SameTextAscii(name, alias)) return std::string(alias) + "_";
  return std::string(name);
}

std::string TBaseDek::PropToColumn(std::string_view name) const {
  const char* alias = ClassType().ColumnAlias();
  if (alias && SameTextAscii(name, std::string(alias) + "_")) return alias;
  return std::string(name);
}

// An unknown name throws before any conversion is tried.
Variant TBaseDek::GetPropValue(std::string_view name) const {
  const int index = PropIndex(name);
  if (index < 0) throw Exception("Property " + std::string(name) + " does not exist");
  return GetIndexValue(index);
}

void TBaseDek::SetPropValue(std::string_view name, const Variant& value) {
  const int index = PropIndex(name);
  if (index < 0) throw Exception("Property " + std::string(name) + " does not exist");
  SetPropFromVariant(index, value);
}

// Booleans store 1 or 0 from the variant's truth; object and other types throw.
void TBaseDek::SetPropFromVariant(int index, const Variant& value) {
  const TClsProp& prop = Prop(index);
  switch (prop.type) {
    case TPropType::Integer:
      SetIntValue(index, value.AsInt());
      return;
    case TPropType::Double:
    case TPropType::DateTime:
      SetFloatValue(index, value.AsDouble());
      return;
    case TPropType::String:
      SetStrValue(index, value.AsText());
      return;
    case TPropType::Boolean:
      SetIntValue(index, value.AsBool() ? 1 : 0);
      return;
    default:
      throw Exception(ClassName() + "." + prop.name + ": an owned object cannot be assigned");
  }
}

// Rows sharing the catalogue object copy slots byte for byte, except strings, which live in each
// row's own text block, and Booleans. Other pairs go by index through variants. Object properties
// are matched by name, and only stream contents are copied, with the source's position restored;
// list properties are left as they are.
void TBaseDek::CopyTo(TBaseDek& destination) const {
  const bool sameLayout = &destination.Catalogue() == info_;
  for (int i = 0; i < info_->Count(); ++i) {
    const TClsProp& prop = info_->Props(i);
    if (IsObjectType(prop.type)) {
      TMemStream* source = StreamValue(i);
      const int target = destination.PropIndex(prop.name);
      TMemStream* copy = target >= 0 ? destination.StreamValue(target) : nullptr;
      if (source && copy && source != copy) {
        const int64_t position = source->Position();
        copy->Clear();
        copy->CopyFrom(*source, 0);
        copy->SetPosition(0);
        source->SetPosition(position);
      }
      continue;
    }
    if (sameLayout && prop.type == TPropType::String)
      destination.SetStrValue(i, GetStrView(i));
    else if (sameLayout && prop.type != TPropType::Boolean)
      std::memcpy(destination.Slot(prop), Slot(prop), SlotSize(prop.type));
    else
      destination.SetIndexValue(i, GetIndexValue(i));
  }
}

// The clone shares the class's catalogue, so CopyTo takes its same-layout path.
std::unique_ptr<TBaseDek> TBaseDek::Clone() const {
  std::unique_ptr<TBaseDek> copy = ClassType().Create();
  CopyTo(*copy);
  return copy;
}

// --- TBaseDek: column tables -----------------------------------------------------------------

namespace {

// ptkUnknown yields nullptr, and DefineColumns then adds no column for that property.
TMColumnClass ColumnClassOf(TPropTypeKind kind) {
  switch (kind) {
    case ptkInteger:
    case ptkInt64:
      return &NewColumn<TMIntColumn>;
    case ptkFloat:
      return &NewColumn<TMFloatColumn>;
    case ptkString:
    case ptkWString:
      return &NewColumn<TMStringColumn>;
    case ptkClass:
      return &NewColumn<TMBlobColumn>;
    case ptkBoolean:
      return &NewColumn<TMBoolColumn>;
    case ptkUnknown:
      break;
  }
  return nullptr;
}

bool IsBlobColumn(const TMColumn& column) {
  return dynamic_cast<const TMBlobColumn*>(&column) != nullptr;
}

}  // namespace

// Worked: an Integer property on a TMFloatColumn gets Convert, through variants. A blob column
// gets Blob only when the property holds a stream. A column without a property gets index -1 and
// Skip.
std::vector<TtmpCol> TBaseDek::MapColumns(const TMatrix& matrix) const {
  std::vector<TtmpCol> map;
  for (int c = 0; c < matrix.ColumnCount(); ++c) {
    const TMColumn& column = matrix.Columns(c);
    const int index = PropIndex(ColumnToProp(column.Name()));
    TtmpCol::Step step = TtmpCol::Skip;
    if (index >= 0) {
      const TPropType type = info_->Props(index).type;
      if (IsBlobColumn(column))
        step = StreamValue(index) ? TtmpCol::Blob : TtmpCol::Skip;
      else if (IsObjectType(type))
        step = TtmpCol::Skip;
      else if (type == TPropType::Integer && dynamic_cast<const TMIntColumn*>(&column))
        step = TtmpCol::Int;
      else if (IsFloat(type) && dynamic_cast<const TMFloatColumn*>(&column))
        step = TtmpCol::Float;
      else if (type == TPropType::String && dynamic_cast<const TMStringColumn*>(&column))
        step = TtmpCol::Str;
      else if (type == TPropType::Boolean && dynamic_cast<const TMBoolColumn*>(&column))
        step = TtmpCol::Bool;
      else
        step = TtmpCol::Convert;
    }
    map.push_back({index, step});
  }
  return map;
}

// Entry c is applied to column c, so the map must come from a matrix with this one's columns in
// this order.
void TBaseDek::LoadMapped(TMatrix& matrix, const std::vector<TtmpCol>& map) {
  for (int c = 0; c < static_cast<int>(map.size()); ++c) {
    const TtmpCol& entry = map[c];
    if (entry.step == TtmpCol::Skip) continue;
    const TClsProp& prop = info_->Props(entry.propIndex);
    TMColumn& column = matrix.Columns(c);
    switch (entry.step) {
      case TtmpCol::Skip:
        break;
      case TtmpCol::Blob: {
        TMemStream* stream = StreamValue(entry.propIndex);
        stream->Clear();
        column.SaveBlobToStream(*stream);
        stream->SetPosition(0);
        break;
      }
      case TtmpCol::Int: {
        const int32_t v = column.GetAsInteger();
        std::memcpy(Slot(prop), &v, 4);
        break;
      }
      case TtmpCol::Float: {
        const double v = column.GetAsFloat();
        std::memcpy(Slot(prop), &v, 8);
        break;
      }
      case TtmpCol::Str:
        SetStrValue(entry.propIndex, column.GetAsString());
        break;
      case TtmpCol::Bool:
        *reinterpret_cast<uint8_t*>(Slot(prop)) = column.GetAsBoolean() ? 1 : 0;
        break;
      case TtmpCol::Convert:
        SetPropFromVariant(entry.propIndex, column.GetValue());
        break;
    }
  }
}

// values needs one entry per map entry. Strings are copied into text and passed through the same
// ScrambleBytes that AppendRecordValues applies when writing, then stored.
void TBaseDek::LoadFormValues(const std::vector<TFormValue>& values,
                              const std::vector<TtmpCol>& map, std::string& text) {
  for (size_t c = 0; c < map.size(); ++c) {
    const TtmpCol& entry = map[c];
    const TFormValue& value = values[c];
    switch (entry.step) {
      case TtmpCol::Skip:
        break;
      case TtmpCol::Blob: {
        TMemStream* stream = StreamValue(entry.propIndex);
        stream->Clear();
        stream->WriteBuffer(value.data, value.size);
        stream->SetPosition(0);
        break;
      }
      case TtmpCol::Int:
      case TtmpCol::Float:
        std::memcpy(Slot(info_->Props(entry.propIndex)), value.data,
                    entry.step == TtmpCol::Int ? 4 : 8);
        break;
      case TtmpCol::Str:
        text.assign(reinterpret_cast<const char*>(value.data), static_cast<size_t>(value.size));
        ScrambleBytes(text.data(), text.size());
        SetStrValue(entry.propIndex, text);
        break;
      case TtmpCol::Bool:
        *reinterpret_cast<uint8_t*>(Slot(info_->Props(entry.propIndex))) = *value.data != 0 ? 1 : 0;
        break;
      case TtmpCol::Convert:
        throw Exception("A converted column cannot be read from the stream form");
    }
  }
}

// Slots are appended in memory order. A string is written as an int32 little-endian length
// followed by its scrambled bytes. Worked: "ab" appends 4 length bytes, then 2 scrambled bytes.
void TBaseDek::AppendRecordValues(const std::vector<TtmpCol>& map, const std::vector<int>& types,
                                  std::string& record) const {
  for (size_t c = 0; c < map.size(); ++c) {
    const TtmpCol& entry = map[c];
    switch (entry.step) {
      case TtmpCol::Int:
      case TtmpCol::Float:
        record.append(static_cast<const char*>(Slot(info_->Props(entry.propIndex))),
                      entry.step == TtmpCol::Int ? 4 : 8);
        break;
      case TtmpCol::Bool:
        record.push_back(*static_cast<const uint8_t*>(Slot(info_->Props(entry.propIndex))) != 0);
        break;
      case TtmpCol::Str: {
        const std::string_view text = GetStrView(entry.propIndex);
        AppendLE(record, static_cast<int32_t>(text.size()));
        const size_t at = record.size();
        record.append(text);
        ScrambleBytes(record.data() + at, text.size());
        break;
      }
      case TtmpCol::Skip:
        // The cell is never set: the fresh cell's empty value.
        record.append(types[c] == kBoolColumnType                                       ? 1
                      : types[c] == kFloatColumnType || types[c] == kDateTimeColumnType ? 8
                                                                                        : 4,
                      '\0');
        break;
      case TtmpCol::Blob:
      case TtmpCol::Convert:
        throw Exception("A blob or converted column is written through a matrix");
    }
  }
}

// One column per property with a known kind, in catalogue order, named through PropToColumn.
void TBaseDek::DefineColumns(TMatrix& matrix) {
  for (const TClsProp& prop : info_->PropList())
    if (const TMColumnClass columnClass = ColumnClassOf(prop.kind))
      matrix.AddColumn(columnClass, PropToColumn(prop.name));
}

// Builds a fresh map on each call; when many rows are read, MapColumns once and LoadMapped per row
// avoid repeating this work.
void TBaseDek::LoadFromMatrix(TMatrix& matrix) {
  LoadMapped(matrix, MapColumns(matrix));
}

void TBaseDek::SaveToMatrix(TMatrix& matrix) {
  const int columns = matrix.ColumnCount();
  // The shared map is trusted when its size equals the column count; nothing else about it is
  // checked.
  if (columnMap_ && static_cast<int>(columnMap_->size()) == columns) {
    for (int c = 0; c < columns; ++c) {
      const TtmpCol& entry = (*columnMap_)[c];
      if (entry.propIndex < 0 || entry.step == TtmpCol::Skip) continue;
      const TClsProp& prop = info_->Props(entry.propIndex);
      TMColumn& column = matrix.Columns(c);
      switch (entry.step) {
        case TtmpCol::Skip:
          break;
        case TtmpCol::Blob:
          column.LoadBlobFromStream(*StreamValue(entry.propIndex));
          break;
        case TtmpCol::Int: {
          int32_t v;
          std::memcpy(&v, Slot(prop), 4);
          column.SetAsInteger(v);
          break;
        }
        case TtmpCol::Float: {
          double v;
          std::memcpy(&v, Slot(prop), 8);
          column.SetAsFloat(v);
          break;
        }
        case TtmpCol::Str:
          column.SetAsString(GetStrValue(entry.propIndex));
          break;
        case TtmpCol::Bool:
          column.SetAsBoolean(*reinterpret_cast<const uint8_t*>(Slot(prop)) != 0);
          break;
        case TtmpCol::Convert:
          column.SetValue(GetIndexValue(entry.propIndex));
          break;
      }
    }
    return;
  }
  // The slow path goes by name and throws on a column without a property. A blob column whose
  // property holds no stream is left untouched.
  for (int c = 0; c < columns; ++c) {
    TMColumn& column = matrix.Columns(c);
    const std::string name = ColumnToProp(column.Name());
    const int index = PropIndex(name);
    if (index < 0) throw Exception(ClassName() + " " + Gbk("未定义属性") + name);
    if (IsBlobColumn(column)) {
      if (TMemStream* stream = StreamValue(index)) column.LoadBlobFromStream(*stream);
    } else {
      column.SetValue(GetPropValue(name));
    }
  }
}

}  // namespace xxj
