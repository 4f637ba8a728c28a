/*
 * Implements the conversions and equality of Variant. Each As… accessor switches on the held kind,
 * reads text as an integer, a float or "True"/"False" in its own order, and throws through
 * CastError, which names both kinds, where no reading applies. Doubles become integers only
 * through RoundToInt32, which checks the range before and after rounding. operator== settles the
 * null, byte-array and empty cases before it compares text against numbers, and compares
 * everything else as doubles.
 */
#include "support/base/Variant.h"

#include <cmath>
#include <limits>

#include "support/base/Errors.h"
#include "support/base/NumberText.h"
#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

// Never returns, so a switch case that ends with it does not fall into the next case.
[[noreturn]] void CastError(Variant::Kind from, Variant::Kind to) {
  throw Exception(std::string("Could not convert variant of type (") + Variant::KindName(from) +
                  ") into type (" + Variant::KindName(to) + ")");
}

int32_t RoundToInt32(double value, Variant::Kind from) {
  // Written as a negated range test so that NaN, for which both comparisons are false, also
  // throws; the bounds keep the value inside int64 before it is rounded.
  if (!(value >= -2147483648.5 && value < 2147483647.5)) CastError(from, Variant::Kind::Int);
  const int64_t rounded = RoundHalfEven(value);
  // Checked again after rounding: a value at the edge such as -2147483648.5 passes the first test,
  // and whether it stays in range depends on how it is rounded.
  if (rounded < std::numeric_limits<int32_t>::min() || rounded > std::numeric_limits<int32_t>::max())
    CastError(from, Variant::Kind::Int);
  return static_cast<int32_t>(rounded);
}

// "True"/"False" without regard to case, as the platform's boolean text.
bool TryTextToBool(const std::string& text, bool& value) {
  if (SameTextAscii(text, "True")) return value = true, true;
  if (SameTextAscii(text, "False")) return value = false, true;
  return false;
}

}  // namespace

Variant Variant::Null() {
  Variant v;
  v.value_ = NullTag{};
  return v;
}

bool Variant::IsNumeric() const {
  const Kind k = GetKind();
  return k == Kind::Int || k == Kind::Double || k == Kind::Bool;
}

const char* Variant::KindName(Kind kind) {
  switch (kind) {
    case Kind::Empty: return "Empty";
    case Kind::Null: return "Null";
    case Kind::Int: return "Integer";
    case Kind::Double: return "Double";
    case Kind::Bool: return "Boolean";
    case Kind::Text: return "String";
    case Kind::Bytes: return "Array Byte";
  }
  return "Unknown";
}

int32_t Variant::AsInt() const {
  switch (GetKind()) {
    case Kind::Empty: return 0;
    case Kind::Int: return std::get<int32_t>(value_);
    case Kind::Double: return RoundToInt32(std::get<double>(value_), Kind::Double);
    case Kind::Bool: return std::get<bool>(value_) ? -1 : 0;
    case Kind::Text: {
      const std::string& text = std::get<std::string>(value_);
      int32_t i = 0;
      // Integer text is tried first so that "12" is read exactly; "2.5" fails here and is read as
      // a float and then rounded.
      if (TryStrToInt(text, i)) return i;
      double d = 0;
      if (TryStrToFloat(text, d)) return RoundToInt32(d, Kind::Text);
      bool b = false;
      if (TryTextToBool(text, b)) return b ? -1 : 0;
      CastError(Kind::Text, Kind::Int);
    }
    // Null and Bytes end here.
    default: CastError(GetKind(), Kind::Int);
  }
}

double Variant::AsDouble() const {
  switch (GetKind()) {
    case Kind::Empty: return 0;
    case Kind::Int: return std::get<int32_t>(value_);
    case Kind::Double: return std::get<double>(value_);
    case Kind::Bool: return std::get<bool>(value_) ? -1 : 0;
    case Kind::Text: {
      const std::string& text = std::get<std::string>(value_);
      double d = 0;
      if (TryStrToFloat(text, d)) return d;
      bool b = false;
      if (TryTextToBool(text, b)) return b ? -1 : 0;
      CastError(Kind::Text, Kind::Double);
    }
    default: CastError(GetKind(), Kind::Double);
  }
}

bool Variant::AsBool() const {
  switch (GetKind()) {
    case Kind::Empty: return false;
    case Kind::Int: return std::get<int32_t>(value_) != 0;
    case Kind::Double: return std::get<double>(value_) != 0;
    case Kind::Bool: return std::get<bool>(value_);
    case Kind::Text: {
      const std::string& text = std::get<std::string>(value_);
      bool b = false;
      // Boolean text is tried before numbers here, unlike in AsInt and AsDouble; "0" still reads
      // as false through the float test.
      if (TryTextToBool(text, b)) return b;
      double d = 0;
      if (TryStrToFloat(text, d)) return d != 0;
      CastError(Kind::Text, Kind::Bool);
    }
    default: CastError(GetKind(), Kind::Bool);
  }
}

std::string Variant::AsText() const {
  switch (GetKind()) {
    case Kind::Empty:
    case Kind::Null: return {};
    case Kind::Int: return IntToStr(std::get<int32_t>(value_));
    case Kind::Double: return FloatToStr(std::get<double>(value_));
    case Kind::Bool: return std::get<bool>(value_) ? "True" : "False";
    case Kind::Text: return std::get<std::string>(value_);
    case Kind::Bytes: CastError(Kind::Bytes, Kind::Text);
  }
  return {};
}

const Variant::ByteArray& Variant::AsBytes() const {
  if (GetKind() != Kind::Bytes) CastError(GetKind(), Kind::Bytes);
  return std::get<ByteArray>(value_);
}

bool operator==(const Variant& a, const Variant& b) {
  using Kind = Variant::Kind;
  const Kind ka = a.GetKind();
  const Kind kb = b.GetKind();
  // Null is tested first, so Null against Empty is false: Null matches only Null.
  if (ka == Kind::Null || kb == Kind::Null) return ka == kb;
  if (ka == Kind::Bytes || kb == Kind::Bytes) {
    // A byte array equals only another byte array with the same bytes; no conversion is tried.
    return ka == kb && a.AsBytes() == b.AsBytes();
  }
  if (ka == Kind::Text && kb == Kind::Text) return a.AsText() == b.AsText();
  // Empty against a number falls through to the double comparison, where Empty reads as 0, so
  // Empty equals Int 0.
  if (ka == Kind::Empty && kb == Kind::Empty) return true;
  if (ka == Kind::Text || kb == Kind::Text) {
    // Text against a number: as numbers when the text is one, else as texts.
    const Variant& text = ka == Kind::Text ? a : b;
    const Variant& other = ka == Kind::Text ? b : a;
    double d = 0;
    // other is a number, a boolean or Empty here, so AsDouble cannot throw: "1.0" equals Int 1 and
    // "-1" equals true.
    if (TryStrToFloat(text.AsText(), d)) return d == other.AsDouble();
    // Text that is not a number compares with the other's text form, so "True" equals a boolean
    // true.
    return text.AsText() == other.AsText();
  }
  return a.AsDouble() == b.AsDouble();
}

}  // namespace xxj
