/*
 * Reads registry keys out of the text of a Wine registry file without parsing all of it. The hive
 * constructor checks the header, keeps the #arch value, and records each key line's offset. It
 * also adds index entries that pair a path hash with the line and mark whether the entry is the
 * line's own path or one above it, then sorts them. OpenKey applies the Wow6432Node redirection
 * for the 32-bit view, and Find looks up the hash, re-parses each candidate line to confirm it and
 * reads the values under exact matches. Keys keep the hive alive through shared_from_this, so a
 * hive must be owned by a shared_ptr.
 */
#include "platform/WineRegistry.h"

#include <algorithm>
#include <tuple>

#include "support/AsciiCase.h"
#include "support/TextEncoding.h"

namespace xxj {
namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";

// FNV-1a over the case-folded UTF-16 units of a key path, its components
// joined by "\": the same value whether the path comes decoded or as the raw
// ASCII of a key line.
class PathHash {
 public:
  void Add(char16_t unit) {
    // Each unit is xored in and then multiplied by the FNV prime. Folding with AsciiUpper first
    // makes "SOFTWARE" and "software" hash alike.
    value_ = (value_ ^ static_cast<uint16_t>(AsciiUpper(unit))) * 0x100000001b3ULL;
  }
  void AddComponent(const WineName& name, bool first) {
    if (!first) Add(u'\\');
    for (const char16_t unit : name) Add(unit);
  }
  uint64_t Value() const { return value_; }

 private:
  // The FNV-1a 64-bit offset basis.
  uint64_t value_ = 0xcbf29ce484222325ULL;
};

// Only the first components are hashed: with 2 for Software\Wine\Drivers it gives the hash of
// Software\Wine.
uint64_t HashOf(const WineKeyPath& path, size_t components) {
  PathHash hash;
  for (size_t i = 0; i < components; ++i) hash.AddComponent(path[i], i == 0);
  return hash.Value();
}

size_t CommonPrefix(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The 32-bit view of a key on a 64-bit prefix: "Software\X" lives in
// "Software\Wow6432Node\X".
std::optional<WineKeyPath> Wow64Path(const WineKeyPath& path) {
  // Only paths starting with Software are redirected, and one already under Wow6432Node is left
  // alone, so the redirection never applies twice.
  if (path.empty() || !SameWineName(path[0], u"software")) return std::nullopt;
  if (path.size() >= 2 && SameWineName(path[1], u"wow6432node")) return std::nullopt;
  WineKeyPath redirected = path;
  redirected.insert(redirected.begin() + 1, u"Wow6432Node");
  return redirected;
}

class WineRegistryKey : public RegistryKey {
 public:
  WineRegistryKey(std::shared_ptr<const WineRegistryHive> hive, WineKeyPath path,
                  std::vector<WineValue> values)
      : hive_(std::move(hive)), path_(std::move(path)), values_(std::move(values)) {}

  std::string ReadString(const std::string& valueName) const override {
    const WineValue* value = Find(valueName);
    if (value == nullptr || !value->text) return {};
    const WineName& text = *value->text;
    // A missing value, or one without text, gives an empty string. Text is cut at its first NUL
    // unit, so a stored terminator and anything after it are dropped.
    return GbkFromUtf16(text.substr(0, text.find(u'\0')));
  }

  bool HasValue(const std::string& valueName) const override { return Find(valueName) != nullptr; }

  std::vector<std::string> ValueNames() const override {
    std::vector<std::string> names;
    for (const WineValue& value : values_) names.push_back(GbkFromUtf16(value.name));
    return names;
  }

  // Asked rarely, so found when asked rather than at every open.
  std::vector<std::string> SubKeyNames() const override {
    std::vector<std::string> names;
    for (const WineName& name : hive_->SubKeysOf(path_)) names.push_back(GbkFromUtf16(name));
    return names;
  }

 private:
  const WineValue* Find(const std::string& valueName) const {
    // The GBK name is converted to UTF-16 and compared as SameWineName compares; the first match
    // wins.
    const WineName wanted = Utf16FromGbk(valueName);
    for (const WineValue& value : values_) {
      if (SameWineName(value.name, wanted)) return &value;
    }
    return nullptr;
  }

  std::shared_ptr<const WineRegistryHive> hive_;
  WineKeyPath path_;
  std::vector<WineValue> values_;
};

}  // namespace

bool WineRegistryHive::Entry::operator<(const Entry& other) const {
  // Ordering by hash first lets Find start with lower_bound at {hash, 0, false}, the smallest
  // entry of that hash.
  return std::tie(hash, keyLine, below) < std::tie(other.hash, other.keyLine, other.below);
}

WineRegistryHive::WineRegistryHive(std::string text) : text_(std::move(text)) {
  // An empty text, or one whose first line is not the header, leaves registryFile_ unset, so
  // OpenKey finds nothing in it.
  if (text_.empty()) return;
  size_t next = 0;
  if (LineAt(0, &next) != kHeader) return;
  registryFile_ = true;
  std::string_view previousPlain;
  while (next < text_.size()) {
    const size_t offset = next;
    const std::string_view line = LineAt(offset, &next);
    if (line.empty()) continue;
    if (line[0] == '#' && line.starts_with("#arch=")) {
      // For example "#arch=win64" keeps "win64", which OpenKey checks for the 32-bit view.
      arch_ = std::string(line.substr(6));
    } else if (line[0] == '[') {
      // Entries refer to a key line by its index in keyLines_, which holds the line's offset in
      // the text.
      keyLines_.push_back(offset);
      IndexKeyLine(line, static_cast<uint32_t>(keyLines_.size() - 1), previousPlain);
    }
  }
  // Sorting once all lines are indexed makes the entries searchable by hash.
  std::sort(entries_.begin(), entries_.end());
}

std::string_view WineRegistryHive::LineAt(size_t offset, size_t* next) const {
  size_t end = text_.find('\n', offset);
  // next moves past the newline, or to the end of the text on the last line. A trailing CR is
  // dropped so CRLF files read alike.
  if (next != nullptr) *next = end == std::string::npos ? text_.size() : end + 1;
  if (end == std::string::npos) end = text_.size();
  std::string_view line(text_.data() + offset, end - offset);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Every key line is entered under its own path and under each path above it,
// so that a key with no line of its own is still found. Most lines share
// their upper components with the line before, whose entries already cover
// those.
void WineRegistryHive::IndexKeyLine(std::string_view line, uint32_t keyLine,
                                    std::string_view& previousPlain) {
  // Keeping the plain line lets the next plain line skip the ancestors it shares with this one.
  if (IndexPlainKeyLine(line, keyLine, previousPlain)) {
    previousPlain = line;
    return;
  }
  // After a line that needed decoding there is no plain line to compare bytes with, so the next
  // plain line enters every one of its ancestors.
  previousPlain = {};
  const auto path = ParseWineKeyLine(line);
  if (!path) return;  // a malformed key line is skipped, as the prefix does
  // Components 1 to size-1 give the ancestors, marked as below; the whole path gives the line's
  // own entry.
  for (size_t n = 1; n < path->size(); ++n) entries_.push_back({HashOf(*path, n), keyLine, true});
  entries_.push_back({HashOf(*path, path->size()), keyLine, false});
}

// The common line: ASCII, its only escapes the "\\" between components. Hashed
// from the raw bytes without decoding; false (and nothing entered) for any
// other line.
bool WineRegistryHive::IndexPlainKeyLine(std::string_view line, uint32_t keyLine,
                                         std::string_view previousPlain) {
  // Entries added here are removed again if the line turns out not to be plain.
  const size_t mark = entries_.size();
  const size_t shared = CommonPrefix(line, previousPlain);
  PathHash hash;
  bool inComponent = false;
  bool first = true;
  // Reading starts after the '['. The first ']' ends the path, so whatever follows it on the line
  // is not read.
  for (size_t i = 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ']') {
      entries_.push_back({hash.Value(), keyLine, false});
      return true;
    }
    // A non-ASCII byte needs decoding, so the line falls back to ParseWineKeyLine.
    if (static_cast<unsigned char>(c) >= 0x80) break;
    if (c == '\\') {
      // In a plain line each separator is a doubled backslash; a lone backslash starts some other
      // escape and sends the line to decoding.
      if (i + 1 >= line.size() || line[i + 1] != '\\') break;
      // An ancestor ends at each separator, and it is entered only when the previous plain line
      // does not share the bytes up to and including this separator. With previous
      // [Software\\Wine\\Drivers] and this [Software\\Wine\\Fonts], shared is 17; the separators
      // at 9 and 15 give 11 and 17, neither above 17, so only the own entry is added.
      if (inComponent && i + 2 > shared) entries_.push_back({hash.Value(), keyLine, true});
      inComponent = false;
      ++i;
      continue;
    }
    // A component starts at its first byte, so leading or doubled separators add nothing to the
    // hash.
    if (!inComponent) {
      if (!first) hash.Add(u'\\');
      first = false;
      inComponent = true;
    }
    hash.Add(static_cast<char16_t>(c));
  }
  // A line without a closing ']' also ends here.
  entries_.resize(mark);
  return false;
}

bool WineRegistryHive::Find(const WineKeyPath& path, std::vector<WineValue>& values) const {
  // The empty path is the hive's root and is always found.
  bool found = path.empty();  // the hive itself
  const uint64_t hash = HashOf(path, path.size());
  auto at = std::lower_bound(entries_.begin(), entries_.end(), Entry{hash, 0, false});
  for (; at != entries_.end() && at->hash == hash; ++at) {
    // Equal hashes do not prove equal paths, so each candidate line is parsed again and compared.
    const auto key = ParseWineKeyLine(LineAt(keyLines_[at->keyLine]));
    if (!key) continue;
    const int relation = WineKeyRelation(*key, path);
    // An ancestor entry counts when the line lies below the path (relation 2), an own entry when
    // the line is the path (relation 1). Values come only from lines that are the path, and a key
    // written in several sections collects the values of each.
    if (relation == (at->below ? 2 : 1)) found = true;
    if (relation == 1 && !at->below) ReadValues(at->keyLine, values);
  }
  return found;
}

void WineRegistryHive::ReadValues(uint32_t keyLine, std::vector<WineValue>& values) const {
  // A key's values run from the line after it to the next key line, or to the end of the text for
  // the last key.
  const size_t end = keyLine + 1 < keyLines_.size() ? keyLines_[keyLine + 1] : text_.size();
  size_t next = 0;
  LineAt(keyLines_[keyLine], &next);
  while (next < end) {
    const std::string_view line = LineAt(next, &next);
    // Only lines opening with a quote (a named value) or @ (the default value) are read as values;
    // any other line is skipped.
    if (line.empty() || (line[0] != '"' && line[0] != '@')) continue;
    if (auto value = ParseWineValueLine(line)) values.push_back(std::move(*value));
  }
}

std::unique_ptr<RegistryKey> WineRegistryHive::Open(const WineKeyPath& path) const {
  std::vector<WineValue> values;
  if (!Find(path, values)) return nullptr;
  return std::make_unique<WineRegistryKey>(shared_from_this(), path, std::move(values));
}

std::unique_ptr<RegistryKey> WineRegistryHive::OpenKey(const std::string& keyPath,
                                                       RegistryView view) const {
  if (!registryFile_) return nullptr;
  const WineKeyPath wanted = SplitWineKeyPath(Utf16FromGbk(keyPath));
  if (view == RegistryView::Bits32) {
    if (const auto wow = Wow64Path(wanted)) {
      // Without an #arch line (very old prefixes) the redirected key decides.
      std::vector<WineValue> ignored;
      // On a win64 prefix, a 32-bit read of Software\X opens Software\Wow6432Node\X even when that
      // key is missing, with no fallback to the 64-bit key.
      const bool win64 = arch_ ? *arch_ == "win64" : Find(*wow, ignored);
      if (win64) return Open(*wow);
    }
  }
  return Open(wanted);
}

std::vector<WineName> WineRegistryHive::SubKeysOf(const WineKeyPath& path) const {
  std::vector<WineName> names;
  for (const size_t offset : keyLines_) {
    const std::string_view line = LineAt(offset);
    // Lines the quick text check rules out are not parsed, which keeps this scan of every key line
    // cheap.
    if (SurelyUnrelatedKeyLine(line, path)) continue;
    const auto key = ParseWineKeyLine(line);
    if (!key || WineKeyRelation(*key, path) != 2) continue;
    // The child's name is the component right after the path. A child seen again in another case
    // is kept once, in its first spelling and in file order.
    const WineName& name = (*key)[path.size()];
    const bool known = std::any_of(names.begin(), names.end(),
                                   [&](const WineName& n) { return SameWineName(n, name); });
    if (!known) names.push_back(name);
  }
  return names;
}

std::unique_ptr<RegistryKey> ParseWineRegistryKey(const std::string& fileText,
                                                  const std::string& keyPath, RegistryView view) {
  // The hive is made shared so that Open's shared_from_this works. The returned key holds the
  // hive, and with it the text, for as long as the key lives.
  return std::make_shared<const WineRegistryHive>(fileText)->OpenKey(keyPath, view);
}

}  // namespace xxj
