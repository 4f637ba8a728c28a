/*
 * Converts numbers to and from text with the platform's spellings and a "." separator under any
 * locale. FloatToStr reshapes std::to_chars output into the platform's exponent form. TryStrToInt
 * reads decimal or hexadecimal digits by hand into a 32-bit value. TryStrToFloat strips blanks and
 * a sign before std::from_chars, so everything left must be a number.
 */
#include "support/base/NumberText.h"

#include <charconv>
#include <cmath>

#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

// Blanks are the space and the bytes from tab through carriage return: tab, line feed, vertical
// tab, form feed and return.
bool IsBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  // to_chars, unlike printf, ignores the locale: a price written under a
  // comma-decimal locale must still read back everywhere.
  char buffer[40];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  // It writes "1.5e-05" / "1e+20"; the platform writes "1.5E-5" / "1E20".
  std::string text = UpperAscii(std::string_view(buffer, result.ptr - buffer));
  const size_t e = text.find('E');
  if (e == std::string::npos) return text;
  std::string mantissa = text.substr(0, e);
  const char sign = text[e + 1];
  // Leading exponent zeros are skipped, but the last digit is always kept: "1.5E-05" gives
  // mantissa "1.5", sign '-' and the digits from the "5", so "1.5E-5"; "1E+20" keeps "20" and
  // drops the "+".
  size_t digits = e + 2;
  while (digits + 1 < text.size() && text[digits] == '0') ++digits;
  return mantissa + "E" + (sign == '-' ? "-" : "") + text.substr(digits);
}

std::string IntToStr(int64_t value) {
  return std::to_string(value);
}

bool TryStrToInt(std::string_view text, int32_t& value) {
  // Only spaces are skipped here; a tab, or any trailing blank, leaves a byte that is no digit,
  // and the parse fails.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  // A "$", "x" or "X" right after the sign, or a "0x" prefix, switches to hexadecimal; a prefix
  // with no digits after it fails at the next check.
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return false;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0 || digit >= base) return false;
    magnitude = magnitude * base + digit;
    // The check runs after every digit, so a long text fails before the 64-bit sum could wrap.
    if (magnitude > 0xFFFFFFFFull) return false;
  }
  if (base == 10) {
    // The negative limit is one larger: "-2147483648" reads, "2147483648" fails.
    const uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
    if (magnitude > limit) return false;
    value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                          : static_cast<int64_t>(magnitude));
    return true;
  }
  // Hexadecimal digits give the 32-bit pattern, as the platform reads "$FFFFFFFF" as -1.
  const auto bits = static_cast<uint32_t>(magnitude);
  value = static_cast<int32_t>(negative ? 0u - bits : bits);
  return true;
}

bool TryStrToFloat(std::string_view text, double& value) {
  text = TrimBlanks(text);
  if (text.empty()) return false;
  // from_chars rejects a leading "+"; accept it as the platform does.
  std::string_view body = text;
  bool negative = false;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // Only a digit or "." may follow the sign; this refuses "inf", "nan" and "+-1", which from_chars
  // would otherwise accept.
  if (body.empty() ||
      !(std::isdigit(static_cast<unsigned char>(body.front())) || body.front() == '.'))
    return false;
  double parsed = 0;
  const auto [end, ec] =
      std::from_chars(body.data(), body.data() + body.size(), parsed, std::chars_format::general);
  if (ec != std::errc() || end != body.data() + body.size()) return false;
  // The sign is applied after parsing, so "-0" gives negative zero.
  value = negative ? -parsed : parsed;
  return true;
}

int64_t RoundHalfEven(double value) {
  // std::nearbyint rounds in the current floating-point rounding mode, which is half to even by
  // default: 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int64_t>(std::nearbyint(value));
}

}  // namespace xxj
