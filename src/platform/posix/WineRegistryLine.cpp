/*
 * Decodes the lines of a Wine registry file into UTF-16: key lines into path components, and value
 * lines into a name plus text when the data is a string. ParseEscaped does the shared decoding of
 * backslash escapes and raw UTF-8 for both kinds of line. SplitWineKeyPath, SameWineName and
 * WineKeyRelation then compare decoded paths with ASCII case folded. SurelyUnrelatedKeyLine works
 * on the raw line and answers true only where the full parse would surely find no match; every
 * doubtful case answers false.
 */
#include "platform/posix/WineRegistryLine.h"

#include "support/base/AsciiCase.h"

namespace xxj {
namespace {

// Returns -1 for a non-hex character, which ends a \x run.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendCodePoint(WineName& out, char32_t point) {
  // Above the BMP a point becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving 0xD83D
  // then 0xDE00.
  if (point >= 0x10000) {
    point -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (point >> 10));
    out += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
  } else {
    out += static_cast<char16_t>(point);
  }
}

// Decodes a raw UTF-8 sequence at text[i]; an invalid one is dropped, as the
// prefix's own reader does.
void DecodeRawByte(std::string_view text, size_t& i, WineName& out) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  // The lead's top bits give the length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4, and anything
  // else is 0.
  const size_t length = (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  // A bad lead or a truncated sequence drops only the lead byte, and decoding resumes at the next
  // byte.
  if (length == 0 || i + length > text.size()) {
    ++i;
    return;
  }
  // Keeps the lead's payload bits: for C3 A9 that is C3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
  char32_t point = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return;
    }
    point = (point << 6) | (c & 0x3F);
  }
  AppendCodePoint(out, point);
  i += length;
}

// An escaped string from text[i] up to the unescaped delimiter; i ends after
// the delimiter. nullopt when the delimiter is missing.
std::optional<WineName> ParseEscaped(std::string_view text, size_t& i, char delimiter) {
  WineName out;
  while (i < text.size()) {
    const char c = text[i];
    if (c == delimiter) {
      ++i;
      return out;
    }
    if (static_cast<unsigned char>(c) >= 0x80) {
      DecodeRawByte(text, i, out);
      continue;
    }
    // Plain ASCII, or a backslash that ends the text, is kept as it stands.
    if (c != '\\' || i + 1 >= text.size()) {
      out += static_cast<char16_t>(c);
      ++i;
      continue;
    }
    const char e = text[i + 1];
    i += 2;
    switch (e) {
      case 'a':
        out += u'\a';
        break;
      case 'b':
        out += u'\b';
        break;
      case 'e':
        out += u'\x1b';
        break;
      case 'f':
        out += u'\f';
        break;
      case 'n':
        out += u'\n';
        break;
      case 'r':
        out += u'\r';
        break;
      case 't':
        out += u'\t';
        break;
      case 'v':
        out += u'\v';
        break;
      case 'x': {
        // Up to four hex digits: one UTF-16 unit.
        unsigned value = 0;
        int digits = 0;
        // For example, "\x41" gives 'A'. A fifth hex digit stays in the text as a literal.
        while (digits < 4 && i < text.size() && HexDigit(text[i]) >= 0) {
          value = value * 16 + HexDigit(text[i++]);
          ++digits;
        }
        // "\x" with no digits yields 'x'.
        out += digits > 0 ? static_cast<char16_t>(value) : u'x';
        break;
      }
      default:
        // Up to three octal digits: "\101" gives 65, which is 'A'.
        if (e >= '0' && e <= '7') {
          unsigned value = e - '0';
          for (int digits = 1; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7';
               ++digits) {
            value = value * 8 + (text[i++] - '0');
          }
          out += static_cast<char16_t>(value);
        } else {
          // Any other escaped character stands for itself, so "\\" gives '\' and "\"" gives '"'.
          out += static_cast<char16_t>(static_cast<unsigned char>(e));
        }
    }
  }
  // The text ran out before an unescaped delimiter.
  return std::nullopt;
}

void SkipBlanks(std::string_view line, size_t& i) {
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
}

}  // namespace

bool SameWineName(const WineName& a, const WineName& b) {
  return CompareFoldedAscii<char16_t>(a, b) == 0;
}

// For example, "\Software\\Foo\" gives {Software, Foo}.
WineKeyPath SplitWineKeyPath(const WineName& path) {
  WineKeyPath parts;
  WineName current;
  for (const char16_t c : path) {
    if (c == u'\\') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// For example, {Software, Foo, Bar} against {software, foo} gives 2. {Software} against {Software,
// Foo} gives 0.
int WineKeyRelation(const WineKeyPath& candidate, const WineKeyPath& key) {
  if (candidate.size() < key.size()) return 0;
  for (size_t i = 0; i < key.size(); ++i) {
    if (!SameWineName(candidate[i], key[i])) return 0;
  }
  return candidate.size() == key.size() ? 1 : 2;
}

std::optional<WineKeyPath> ParseWineKeyLine(std::string_view line) {
  // Index 1 skips the "[". Anything after "]", such as a time stamp, is ignored.
  size_t i = 1;
  auto name = ParseEscaped(line, i, ']');
  if (!name) return std::nullopt;
  return SplitWineKeyPath(*name);
}

bool SurelyUnrelatedKeyLine(std::string_view line, const WineKeyPath& path) {
  size_t i = 1;  // after "["
  for (size_t component = 0; component < path.size(); ++component) {
    const WineName& wanted = path[component];
    const bool last = component + 1 == path.size();
    size_t matched = 0;
    for (;;) {
      if (i >= line.size()) return false;
      const char c = line[i];
      // If the line closes before the last component is fully matched, the key is shorter than
      // path or differs from it. "[Soft]" against {Software} gives true.
      if (c == ']') return !(last && matched == wanted.size());
      if (c == '\\') {
        // An escape other than a doubled backslash, or an empty component, is left to the full
        // parse.
        if (i + 1 >= line.size() || line[i + 1] != '\\' || matched == 0) return false;
        if (matched != wanted.size()) return true;
        if (last) return false;  // a key below path
        i += 2;
        break;
      }
      // A non-ASCII byte may be an encoded character that folds differently, so the answer is left
      // open.
      if (static_cast<unsigned char>(c) >= 0x80) return false;
      if (matched >= wanted.size() ||
          AsciiUpper(static_cast<char16_t>(c)) != AsciiUpper(wanted[matched])) {
        return true;
      }
      ++matched;
      ++i;
    }
  }
  // An empty path relates to every key.
  return false;
}

std::optional<WineValue> ParseWineValueLine(std::string_view line) {
  WineValue value;
  size_t i = 1;
  // Reads line[0], so the line must not be empty. Index 1 skips the opening quote or the '@'.
  if (line[0] != '@') {
    auto name = ParseEscaped(line, i, '"');
    if (!name) return std::nullopt;
    value.name = *name;
  }
  SkipBlanks(line, i);
  if (i >= line.size() || line[i] != '=') return std::nullopt;
  ++i;
  SkipBlanks(line, i);
  const std::string_view rest = line.substr(i);
  size_t quote = std::string_view::npos;
  // The offset of the opening quote: 0 for a bare string, 4 after "str:", 7 after "str(n):".
  if (rest.starts_with("\"")) {
    quote = 0;
  } else if (rest.starts_with("str:\"")) {
    quote = 4;
  } else if (rest.starts_with("str(2):\"") || rest.starts_with("str(1):\"")) {
    quote = 7;
  }
  if (quote != std::string_view::npos) {
    size_t at = i + quote + 1;
    value.text = ParseEscaped(line, at, '"');
    if (!value.text) return std::nullopt;
  }
  // dword, hex and other data leave text empty.
  return value;
}

}  // namespace xxj
