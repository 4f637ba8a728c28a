/*
 * Walks UTF-8 text one character at a time, both to count the terminal columns it takes and to cut
 * it to a width. It also rewrites CR line breaks as LF. Decoding is lenient: a malformed or
 * truncated byte counts as one character of one byte, so every loop moves forward.
 */
#include "ui/console/ConsoleText.h"

#include <cstdint>

namespace xxj {
namespace {

// Decodes one UTF-8 character at text[i]; returns its length in bytes
// (1 for a stray byte, which counts as one column).
size_t Decode(std::string_view text, size_t i, char32_t& c) {
  const auto b = static_cast<uint8_t>(text[i]);
  // The lead byte gives the length: below 0x80 one byte, 0xC0 and up two, 0xE0 and up three, 0xF0
  // and up four; a lone continuation byte counts as one.
  size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  // A sequence cut off by the end of the text is taken as a single byte.
  if (i + length > text.size()) length = 1;
  if (length == 1) {
    c = b;
    return 1;
  }
  // 0x7F >> length keeps the payload bits of the lead byte. For E4 B8 AD: E4 & 0x0F = 4, then (4
  // << 6) | 0x38 = 0x138, then (0x138 << 6) | 0x2D = 0x4E2D.
  c = b & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
  return length;
}

// Code points inside these ranges take two columns.
bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

int Columns(char32_t c) {
  // Control characters (below space, and DEL) take no column.
  if (c < 0x20 || c == 0x7F) return 0;
  return IsWide(c) ? 2 : 1;
}

}  // namespace

int DisplayWidth(std::string_view utf8) {
  int width = 0;
  char32_t c = 0;
  for (size_t i = 0; i < utf8.size();) {
    i += Decode(utf8, i, c);
    width += Columns(c);
  }
  return width;
}

std::string FitToWidth(std::string_view utf8, int columns) {
  int width = 0;
  char32_t c = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t length = Decode(utf8, i, c);
    // A character that would pass the limit is dropped whole, not half shown. With 5 columns, "ab"
    // plus two wide characters keeps "ab" and the first wide character (4 columns), because the
    // second would make 6.
    if (width + Columns(c) > columns) break;
    width += Columns(c);
    i += length;
  }
  return std::string(utf8.substr(0, i));
}

std::string PrintableLines(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] != '\r') {
      out += utf8[i];
    } else if (i + 1 >= utf8.size() || utf8[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

}  // namespace xxj
