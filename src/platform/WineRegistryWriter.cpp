/*
 * Builds the text of a Wine registry file: a header with the root comment and the architecture,
 * then, for each run of entries sharing a key, one key line followed by a name=value line per
 * entry. Names, values and keys pass through UTF-16 in Escape, so every non-ASCII unit becomes a
 * \x escape.
 */
#include "platform/WineRegistryWriter.h"

#include <cstdio>

#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Escapes as the prefix does: non-ASCII as \x (four digits when a hex digit
// follows), control characters, the backslash and the delimiter.
std::string Escape(const std::string& utf8, char delimiter) {
  const std::u16string text = Utf16FromUtf8(utf8);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A following hex digit forces four digits so that a reader does not take it into the number:
    // "é" before "a" gives \x00e9a, but before "z" gives \xe9z.
    const bool hexFollows = i + 1 < text.size() && IsHexDigit(text[i + 1]);
    const bool octalFollows = i + 1 < text.size() && text[i + 1] >= u'0' && text[i + 1] <= u'7';
    char buffer[16];
    if (c > 127) {
      std::snprintf(buffer, sizeof buffer, hexFollows ? "\\x%04x" : "\\x%x", unsigned{c});
      out += buffer;
    } else if (c == u'\n') {
      out += "\\n";
    } else if (c < 32) {
      // Control characters other than newline go as octal, padded to three digits before an octal
      // digit: U+0001 before "5" gives \0015, otherwise \1.
      std::snprintf(buffer, sizeof buffer, octalFollows ? "\\%03o" : "\\%o", unsigned{c});
      out += buffer;
    } else if (c == u'\\' || c == static_cast<char16_t>(delimiter)) {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string WineRegistryFileText(const std::vector<WineRegistryValue>& values,
                                 const std::string& arch, const std::string& rootComment) {
  std::string text = "WINE REGISTRY Version 2\n;; All keys relative to " + rootComment + "\n\n";
  text += "#arch=" + arch + "\n";
  std::string currentKey;
  // Forces a key line for the first entry even when its key is empty and so equals the initial
  // currentKey.
  bool first = true;
  for (const WineRegistryValue& entry : values) {
    if (first || entry.key != currentKey) {
      // Escaping the backslash gives the two-backslash separators of key lines.
      const std::string keyName = Escape(entry.key, ']');
      text += "\n[" + keyName + "] 1796951969\n#time=1dd890dab8b9afe\n";
      currentKey = entry.key;
      first = false;
    }
    // An empty name is written as @, the default value.
    const std::string name = entry.name.empty() ? "@" : "\"" + Escape(entry.name, '"') + "\"";
    const std::string value = entry.raw ? entry.value : "\"" + Escape(entry.value, '"') + "\"";
    text += name + "=" + value + "\n";
  }
  return text;
}

}  // namespace xxj
