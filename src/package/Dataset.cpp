/*
 * Keeps each column of a Dataset as typed arrays: one null byte per row plus the one value array
 * its storage kind selects, with texts packed into a single UTF-16 buffer and indexed by
 * cumulative end offsets. DatasetField converts a stored value to text, integer, float or Variant
 * when it is read, and its current-record accessors go through the owning Dataset's cursor.
 * Dataset owns the fields, counts committed records, and maps cursor positions to physical rows
 * through an order vector that only Sort fills. A record is built by appending one value to every
 * field and then committing it.
 */
#include "package/Dataset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

#include "support/base/AsciiCase.h"
#include "support/base/DayNumber.h"
#include "support/base/Errors.h"
#include "support/base/NumberText.h"
#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

// A row index meaning "no current record": an empty dataset reads as NULLs,
// as the data-access layer's fields do.
constexpr size_t kNoRow = std::numeric_limits<size_t>::max();

// Returns -1, 0 or 1 using only operator<, so for doubles two NaNs compare as equal.
template <typename T>
int Compare3(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Money as the platform prints it: up to four decimals, no trailing zeros.
std::string CurrencyText(int64_t tenThousandths) {
  const bool negative = tenThousandths < 0;
  // The magnitude is taken in unsigned arithmetic so that INT64_MIN negates without signed
  // overflow.
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(tenThousandths) : static_cast<uint64_t>(tenThousandths);
  // The whole part comes from dividing by 10000; for example raw 15000 gives "1" with fraction
  // 5000.
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / 10000);
  uint64_t fraction = magnitude % 10000;
  if (fraction == 0) return text;
  char digits[8];
  // %04u keeps leading zeros before the trailing ones are trimmed: fraction 50 gives "0050", then
  // "005", so raw 10050 prints as "1.005".
  std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
  std::string decimals(digits);
  while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
  return text + "." + decimals;
}

// Item codes and units are mostly ASCII: those need no converter.
std::string TextAsGbk(std::u16string_view text) {
  // Builds an ASCII copy one unit at a time; the first unit at or above 0x80 abandons the copy and
  // converts the whole text instead.
  std::string ascii(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= 0x80) return GbkFromUtf16(text);
    ascii[i] = static_cast<char>(text[i]);
  }
  return ascii;
}

[[noreturn]] void NotConvertible(const std::string& value, const char* what) {
  throw Exception("'" + value + "' is not a valid " + what + " value");
}

}  // namespace

std::string DateTimeText(double dayNumber) {
  // Non-finite values and values beyond 3e6 days are printed as plain numbers, not dates.
  if (!std::isfinite(dayNumber) || std::fabs(dayNumber) > 3e6) return FloatToStr(dayNumber);
  // Whole seconds, rounded, so 23:59:59.9996 does not print as 24:00:00.
  const int64_t totalSeconds = static_cast<int64_t>(std::llround(dayNumber * 86400.0));
  // Division truncates toward zero. For example, -1.25 gives totalSeconds -108000, days -1 and
  // seconds -21600, which is then flipped to 21600, printing 06:00:00 on day -1.
  const int64_t days = totalSeconds / 86400;
  int64_t seconds = totalSeconds % 86400;
  if (seconds < 0) {
    // Before 1899-12-30 the fraction counts forward from the day too.
    seconds = -seconds;
  }
  const CalendarDate date = DateOfDayNumber(days);
  char text[128];
  // A value whose time rounds to exactly midnight prints the date alone.
  if (seconds == 0) {
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(date.year),
                  date.month, date.day);
  } else {
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02lld:%02lld:%02lld",
                  static_cast<long long>(date.year), date.month, date.day,
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
  }
  return text;
}

// ---------------------------------------------------------------------------
// DatasetField

DatasetField::DatasetField(Dataset& owner, std::string name, FieldKind kind, uint32_t size)
    : owner_(owner), name_(std::move(name)), kind_(kind), storage_(StorageOf(kind)), size_(size) {}

size_t DatasetField::CurrentRow() const {
  // An empty dataset yields kNoRow instead of letting Dataset::CurrentRow throw, so the
  // current-record accessors read NULL.
  return owner_.RecordCount() == 0 ? kNoRow : owner_.CurrentRow();
}

bool DatasetField::IsNullAt(size_t row) const {
  // The kNoRow test must come first, because nulls_[kNoRow] would be out of range.
  return row == kNoRow || nulls_[row] != 0;
}

// LargeInt and Currency return the raw 64-bit value (Currency in ten-thousandths), and 32-bit
// columns are widened. Any other kind goes through AsIntegerAt, which converts the value or
// throws.
int64_t DatasetField::AsInt64At(size_t row) const {
  if (IsNullAt(row)) return 0;
  if (UsesInt64()) return int64s_[row];
  if (kind_ == FieldKind::Integer || kind_ == FieldKind::Boolean) return ints_[row];
  return AsIntegerAt(row);
}

std::u16string_view DatasetField::TextAt(size_t row) const {
  if (!IsTextual() || IsNullAt(row)) return {};
  // A row's text runs from the previous row's end offset to its own. A NULL row records the same
  // end as the row before it, so it spans nothing: "ab", NULL, "c" store ends 2, 2, 3.
  const uint32_t begin = row == 0 ? 0 : textEnds_[row - 1];
  return std::u16string_view(texts_).substr(begin, textEnds_[row] - begin);
}

std::string DatasetField::AsStringAt(size_t row) const {
  if (IsNullAt(row)) return {};
  switch (kind_) {
    case FieldKind::Integer:
      return IntToStr(ints_[row]);
    case FieldKind::Boolean:
      return ints_[row] != 0 ? "True" : "False";
    case FieldKind::LargeInt:
      return IntToStr(int64s_[row]);
    case FieldKind::Currency:
      return CurrencyText(int64s_[row]);
    case FieldKind::Double:
      return FloatToStr(doubles_[row]);
    case FieldKind::DateTime:
      return DateTimeText(doubles_[row]);
    case FieldKind::Text:
    case FieldKind::Memo:
      return TextAsGbk(TextAt(row));
  }
  return {};
}

int32_t DatasetField::AsIntegerAt(size_t row) const {
  if (IsNullAt(row)) return 0;
  switch (kind_) {
    case FieldKind::Integer:
      return ints_[row];
    case FieldKind::Boolean:
      // A true Boolean reads as -1 here and in AsFloatAt; false reads as 0.
      return ints_[row] != 0 ? -1 : 0;
    case FieldKind::LargeInt:
      if (int64s_[row] < INT32_MIN || int64s_[row] > INT32_MAX)
        NotConvertible(IntToStr(int64s_[row]), "integer");
      return static_cast<int32_t>(int64s_[row]);
    case FieldKind::Currency:
    case FieldKind::Double:
    case FieldKind::DateTime: {
      const double value = AsFloatAt(row);
      // The ±0.5 margin admits values that round into int32 range. The negated test also rejects
      // NaN.
      if (!(value > INT32_MIN - 0.5 && value < INT32_MAX + 0.5))
        NotConvertible(AsStringAt(row), "integer");
      return static_cast<int32_t>(RoundHalfEven(value));
    }
    case FieldKind::Text:
    case FieldKind::Memo: {
      // Text goes through its GBK form and TryStrToInt; a failure raises an error quoting the
      // value.
      const std::string text = AsStringAt(row);
      int32_t value = 0;
      if (!TryStrToInt(text, value)) NotConvertible(text, "integer");
      return value;
    }
  }
  return 0;
}

double DatasetField::AsFloatAt(size_t row) const {
  if (IsNullAt(row)) return 0;
  switch (kind_) {
    case FieldKind::Integer:
      return ints_[row];
    case FieldKind::Boolean:
      return ints_[row] != 0 ? -1 : 0;
    case FieldKind::LargeInt:
      return static_cast<double>(int64s_[row]);
    case FieldKind::Currency:
      return static_cast<double>(int64s_[row]) / 10000.0;
    case FieldKind::Double:
    case FieldKind::DateTime:
      return doubles_[row];
    case FieldKind::Text:
    case FieldKind::Memo: {
      const std::string text = AsStringAt(row);
      double value = 0;
      if (!TryStrToFloat(text, value)) NotConvertible(text, "floating point");
      return value;
    }
  }
  return 0;
}

Variant DatasetField::Value() const {
  const size_t row = CurrentRow();
  if (IsNullAt(row)) return Variant::Null();
  switch (kind_) {
    case FieldKind::Integer:
      return Variant(ints_[row]);
    case FieldKind::Boolean:
      return Variant(ints_[row] != 0);
    // LargeInt and Currency become doubles, so Currency shows in units (raw 15000 gives 1.5) and
    // LargeInt values beyond 2^53 lose precision.
    case FieldKind::LargeInt:
    case FieldKind::Currency:
    case FieldKind::Double:
    case FieldKind::DateTime:
      return Variant(AsFloatAt(row));
    case FieldKind::Text:
    case FieldKind::Memo:
      return Variant(AsStringAt(row));
  }
  return Variant();
}

DatasetField::Storage DatasetField::StorageOf(FieldKind kind) {
  switch (kind) {
    case FieldKind::LargeInt:
    case FieldKind::Currency:
      return Storage::Int64;
    case FieldKind::Double:
    case FieldKind::DateTime:
      return Storage::Float;
    case FieldKind::Text:
    case FieldKind::Memo:
      return Storage::Text;
    case FieldKind::Integer:
    case FieldKind::Boolean:
      break;
  }
  return Storage::Int32;
}

void DatasetField::WrongKind(const char* what) const {
  throw Exception("Field '" + name_ + "' does not hold " + what);
}

void DatasetField::AppendText(std::u16string_view text) {
  // The 32-bit limit on the buffer keeps every end offset in textEnds_ representable.
  if (!IsTextual()) throw Exception("Field '" + name_ + "' does not hold text");
  // Offsets are 32-bit: a dataset's texts stay below 4 Gi characters.
  if (texts_.size() + text.size() > std::numeric_limits<uint32_t>::max())
    throw Exception("Field '" + name_ + "' holds too much text");
  texts_.append(text);
  textEnds_.push_back(static_cast<uint32_t>(texts_.size()));
  nulls_.push_back(0);
}

void DatasetField::AppendUtf16Bytes(const void* bytes, size_t chars) {
  if (!IsTextual()) throw Exception("Field '" + name_ + "' does not hold text");
  if (texts_.size() + chars > std::numeric_limits<uint32_t>::max())
    throw Exception("Field '" + name_ + "' holds too much text");
  const size_t old = texts_.size();
  texts_.resize(old + chars);
  // memcpy copies chars*2 bytes, which tolerates source bytes that are not aligned for char16_t.
  std::memcpy(texts_.data() + old, bytes, chars * 2);
  textEnds_.push_back(static_cast<uint32_t>(texts_.size()));
  nulls_.push_back(0);
}

void DatasetField::DropLastValue() {
  // Does nothing on an empty column. A text column truncates its buffer back to the previous row's
  // end, and that works whether the dropped value was text or NULL.
  if (nulls_.empty()) return;
  nulls_.pop_back();
  if (IsTextual()) {
    textEnds_.pop_back();
    texts_.resize(textEnds_.empty() ? 0 : textEnds_.back());
  } else if (UsesInt64()) {
    int64s_.pop_back();
  } else if (UsesDouble()) {
    doubles_.pop_back();
  } else {
    ints_.pop_back();
  }
}

void DatasetField::Reserve(size_t rows) {
  nulls_.reserve(rows);
  if (IsTextual()) {
    textEnds_.reserve(rows);
  } else if (UsesInt64()) {
    int64s_.reserve(rows);
  } else if (UsesDouble()) {
    doubles_.reserve(rows);
  } else {
    ints_.reserve(rows);
  }
}

int DatasetField::CompareRows(size_t a, size_t b) const {
  const bool nullA = IsNullAt(a);
  const bool nullB = IsNullAt(b);
  // NULL sorts before any value: when only a is NULL the result is -1, and when both are NULL it
  // is 0.
  if (nullA || nullB) return Compare3(!nullA, !nullB);
  if (IsTextual()) return CompareFoldedAscii(TextAt(a), TextAt(b));
  if (UsesInt64()) return Compare3(int64s_[a], int64s_[b]);
  if (UsesDouble()) return Compare3(doubles_[a], doubles_[b]);
  return Compare3(ints_[a], ints_[b]);
}

// ---------------------------------------------------------------------------
// Dataset

void Dataset::Clear() {
  fields_.clear();
  order_.clear();
  rowCount_ = 0;
  cursor_ = 0;
}

DatasetField& Dataset::AddField(std::string name, FieldKind kind, uint32_t size) {
  // Fields can only be added before the first record, because existing rows would have no value in
  // the new column. Name duplicates are detected regardless of ASCII case.
  if (rowCount_ != 0) throw Exception("Cannot add field '" + name + "' to a filled dataset");
  if (FindField(name) != nullptr) throw Exception("Duplicate field name '" + name + "'");
  fields_.push_back(std::make_unique<DatasetField>(*this, std::move(name), kind, size));
  return *fields_.back();
}

void Dataset::CommitRecord() {
  for (const auto& field : fields_) {
    // Every field must hold exactly one value more than the committed rows; a missing or extra
    // append raises an error before the count changes.
    if (field->ValueCount() != rowCount_ + 1)
      throw Exception("Field '" + field->FieldName() + "' has no value for the new record");
  }
  ++rowCount_;
  // In a sorted dataset the new row goes at the end of the order, not in its sorted place.
  if (!order_.empty()) order_.push_back(static_cast<uint32_t>(rowCount_ - 1));
}

void Dataset::DropLastRecord() {
  if (rowCount_ == 0) return;
  for (const auto& field : fields_) field->DropLastValue();
  --rowCount_;
  // The dropped physical row is also removed from the sort order, and the cursor is clamped to the
  // new count.
  const auto last = std::find(order_.begin(), order_.end(), static_cast<uint32_t>(rowCount_));
  if (last != order_.end()) order_.erase(last);
  cursor_ = std::min(cursor_, rowCount_);
}

void Dataset::Reserve(size_t rows) {
  for (const auto& field : fields_) field->Reserve(rows);
}

const DatasetField* Dataset::FindField(std::string_view name) const {
  for (const auto& field : fields_) {
    if (SameTextAscii(field->FieldName(), name)) return field.get();
  }
  return nullptr;
}

DatasetField* Dataset::FindField(std::string_view name) {
  return const_cast<DatasetField*>(std::as_const(*this).FindField(name));
}

const DatasetField& Dataset::FieldByName(std::string_view name) const {
  const DatasetField* field = FindField(name);
  if (field == nullptr) throw Exception("Field '" + std::string(name) + "' not found");
  return *field;
}

DatasetField& Dataset::FieldByName(std::string_view name) {
  return const_cast<DatasetField&>(std::as_const(*this).FieldByName(name));
}

std::vector<uint32_t> Dataset::SortedRows(std::string_view fieldName) const {
  const DatasetField& field = FieldByName(fieldName);
  std::vector<uint32_t> order(rowCount_);
  std::iota(order.begin(), order.end(), 0u);
  // stable_sort keeps insertion order among equal keys, which gives the documented stable
  // ordering.
  std::stable_sort(order.begin(), order.end(),
                   [&field](uint32_t a, uint32_t b) { return field.CompareRows(a, b) < 0; });
  return order;
}

void Dataset::Sort(std::string_view fieldName) {
  order_ = SortedRows(fieldName);
  cursor_ = 0;
}

size_t Dataset::CurrentRow() const {
  if (rowCount_ == 0) throw Exception("Dataset has no records");
  // Past the end the cursor stays on the last record, as the data-access layer's does.
  const size_t position = std::min(cursor_, rowCount_ - 1);
  return order_.empty() ? position : order_[position];
}

}  // namespace xxj
