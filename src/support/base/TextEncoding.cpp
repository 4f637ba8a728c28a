/*
 * Holds the byte-length rules for stepping through UTF-8 and little-endian UTF-16 input, together
 * with the ASCII-only helpers over GBK text.
 */
#include "support/base/TextEncoding.h"

#include "support/base/AsciiCase.h"
#include "support/base/LittleEndian.h"
#include "support/base/TextUnits.h"

namespace xxj {

size_t Utf8SequenceLength(const char* in, size_t inLeft) {
  const auto lead = static_cast<unsigned char>(in[0]);
  size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  // A lead byte outside C2 to F4, a cut-off sequence or a bad continuation byte counts as one
  // byte: E4 B8 AD gives 3, and E4 41 gives 1.
  if (length > inLeft) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(in[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

size_t Utf16UnitLength(const char* in, size_t inLeft) {
  // A high surrogate followed by a low one is one 4-byte character; any other unit, an unpaired
  // surrogate included, takes 2 bytes.
  if (inLeft < 4) return 2;
  const auto high = LoadLE<uint16_t>(in);
  const auto low = LoadLE<uint16_t>(in + 2);
  const bool pair = high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF;
  return pair ? 4 : 2;
}

std::string Gbk(std::string_view utf8) {
  return GbkFromUtf8(utf8);
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string UpperAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = AsciiUpper(c);
  return result;
}

std::string LowerAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = AsciiLower(c);
  return result;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  // Texts of different lengths are unequal without any comparison.
  return a.size() == b.size() && CompareTextAscii(a, b) == 0;
}

int CompareTextAscii(std::string_view a, std::string_view b) {
  return CompareFoldedAscii(a, b);
}

}  // namespace xxj
