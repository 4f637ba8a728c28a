/*
 * Parses profile-style text into an ordered list of sections, each holding its entries in file
 * order, all kept as UTF-16. Parse runs once, from the constructor or from FromText, and nothing
 * changes sections_ afterwards. The lookups convert the caller's names with Utf16FromGbk, trim
 * them and compare them ignoring ASCII case. They stop at the first section whose name matches.
 * Values are returned through GbkFromUtf16 after one pair of matching quotes is removed.
 */
#include "platform/IniFile.h"

#include "support/base/AsciiCase.h"
#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

// The control codes 0x09 to 0x0D, 0x1A and space count as blanks, both for trimming lines and for
// trimming names and values.
bool IsProfileSpace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x1A || c == 0x20;
}

std::u16string Trim(const std::u16string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsProfileSpace(text[begin])) ++begin;
  while (end > begin && IsProfileSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  return CompareFoldedAscii<char16_t>(a, b) == 0;
}

// Only a pair of the same quote character is removed: 'abc' gives abc, while "abc' and a lone
// quote character are returned unchanged.
std::u16string StripQuotes(const std::u16string& value) {
  if (value.size() > 1 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0]) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The file's text as UTF-16: a byte-order mark picks UTF-8 or UTF-16,
// anything else is the system's code page.
std::u16string DecodeText(const std::string& bytes) {
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return Utf16FromUtf8(bytes.substr(3));
  // For UTF-16, the code units start after the two-byte mark, and a trailing odd byte is dropped.
  const bool littleEndian = bytes.rfind("\xFF\xFE", 0) == 0;
  const bool bigEndian = bytes.rfind("\xFE\xFF", 0) == 0;
  if (!littleEndian && !bigEndian) return Utf16FromGbk(bytes);
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    // The little-endian pair 0x41, 0x00 gives 0x0041, and the big-endian pair 0x00, 0x41 gives the
    // same unit.
    text += static_cast<char16_t>(littleEndian ? first | (second << 8) : (first << 8) | second);
  }
  return text;
}

// The leading integer of a value: blanks, a sign, an optional 0x/0o/0b
// prefix, then digits up to the first other character; 32 bits kept.
uint32_t LeadingInteger(const std::u16string& text) {
  // For example, "  -0x1F zz" skips the blanks, takes the sign, switches to base 16 and reads 1
  // and F as 31. It then stops at the space and returns 0u - 31, which the caller casts to -31.
  size_t i = 0;
  while (i < text.size() && text[i] <= 0x20) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  uint32_t base = 10;
  // Only the lowercase markers switch the base. "0B1" stays in base 10, where B's digit value 11
  // is not below 10, so reading stops after the 0.
  if (i + 1 < text.size() && text[i] == u'0') {
    const char16_t marker = text[i + 1];
    base = marker == u'x' ? 16 : marker == u'o' ? 8 : marker == u'b' ? 2 : 10;
    if (base != 10) i += 2;
  }
  uint32_t total = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    uint32_t digit = 99;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    if (digit >= base) break;
    total = total * base + digit;
  }
  // Negation and the multiplication in the loop wrap modulo 2^32 instead of failing.
  return negative ? 0u - total : total;
}

}  // namespace

// A file that cannot be opened or is empty leaves sections_ empty, so every lookup falls back to
// its default.
IniFile::IniFile(Machine& machine, const std::string& fileName) {
  auto file =
      machine.OpenFile(fileName, FileAccess::Read, kShareReadWrite, FileDisposition::OpenExisting);
  if (file == nullptr) return;
  const int64_t size = file->Size();
  if (size <= 0) return;
  std::string bytes(static_cast<size_t>(size), '\0');
  const int64_t read = file->Read(bytes.data(), size);
  // A short read keeps only the bytes actually read, and a negative result keeps none.
  bytes.resize(read > 0 ? static_cast<size_t>(read) : 0);
  Parse(bytes);
}

IniFile IniFile::FromText(const std::string& bytes) {
  IniFile ini;
  ini.Parse(bytes);
  return ini;
}

void IniFile::Parse(const std::string& bytes) {
  const std::u16string text = DecodeText(bytes);
  // Keys that come before the first header land in this unnamed section, which a lookup with an
  // empty or all-blank section name reaches.
  sections_.push_back({});  // lines before the first section
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string line = Trim(text.substr(start, end - start));
    // Runs of CR and LF are skipped together, so CRLF endings and blank lines produce no empty
    // entries.
    start = text.find_first_not_of(u"\r\n", end);
    if (start == std::u16string::npos) start = text.size();
    if (line.empty()) continue;
    // A header only needs a leading '[' and some ']'. "[Main] ; note" gives Main, because the name
    // ends at the last ']' and the text after it is dropped.
    const size_t close = line.rfind(u']');
    if (line[0] == u'[' && close != std::u16string::npos) {
      sections_.push_back({Trim(line.substr(1, close - 1)), {}});
      continue;
    }
    Entry entry;
    const size_t equals = line.find(u'=');
    // A line without '=' keeps the whole trimmed line as its name and has no value. KeyNames and
    // the readers then treat it as absent.
    if (equals == std::u16string::npos) {
      entry.name = line;
    } else {
      entry.name = Trim(line.substr(0, equals));
      entry.value = Trim(line.substr(equals + 1));
    }
    sections_.back().entries.push_back(std::move(entry));
  }
}

std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> names;
  for (const Section& section : sections_) {
    if (!section.name.empty()) names.push_back(GbkFromUtf16(section.name));
  }
  return names;
}

std::vector<std::string> IniFile::KeyNames(const std::string& section) const {
  std::vector<std::string> names;
  const std::u16string wanted = Trim(Utf16FromGbk(section));
  for (const Section& s : sections_) {
    if (!SameName(s.name, wanted)) continue;
    for (const Entry& entry : s.entries) {
      if (entry.value && (entry.name.empty() || entry.name[0] != u';')) {
        names.push_back(GbkFromUtf16(entry.name));
      }
    }
    // Later sections with the same name are ignored, just as in Find.
    break;
  }
  return names;
}

const IniFile::Entry* IniFile::Find(const std::string& section, const std::string& key) const {
  const std::u16string wantedSection = Trim(Utf16FromGbk(section));
  const std::u16string wantedKey = Trim(Utf16FromGbk(key));
  for (const Section& s : sections_) {
    if (!SameName(s.name, wantedSection)) continue;
    for (const Entry& entry : s.entries) {
      if (SameName(entry.name, wantedKey)) return &entry;
    }
    return nullptr;  // later sections of the same name are not looked at
  }
  return nullptr;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  const Entry* entry = Find(section, key);
  if (entry != nullptr && entry->value) return GbkFromUtf16(StripQuotes(*entry->value));
  std::u16string fallback = Utf16FromGbk(defaultValue);
  while (!fallback.empty() && fallback.back() == u' ') fallback.pop_back();
  return GbkFromUtf16(StripQuotes(fallback));
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                             int32_t defaultValue) const {
  const Entry* entry = Find(section, key);
  if (entry == nullptr || !entry->value) return defaultValue;
  // The platform reads the value into a 30-character buffer first.
  const std::u16string value = StripQuotes(*entry->value).substr(0, 29);
  // A quoted empty value such as "" is stripped to nothing and also yields the default.
  if (value.empty()) return defaultValue;
  return static_cast<int32_t>(LeadingInteger(value));
}

}  // namespace xxj
