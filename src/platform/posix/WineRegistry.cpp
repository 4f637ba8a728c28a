#include "platform/posix/WineRegistry.h"

#include <algorithm>
#include <cstring>

#include "support/base/AsciiCase.h"
#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";
// How much of the file one read takes in while indexing.
constexpr size_t kReadChunk = size_t{1} << 18;

std::string_view WithoutReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The first line of text, which then starts after it.
std::string_view NextLine(std::string_view& text) {
  const size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return WithoutReturn(line);
}

// Upper-cases the ASCII letters among eight bytes at once. Bytes of 0x80 and
// above, which only decoded names hold, give some other value, the same
// every time.
uint64_t UpperAsciiWord(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  const uint64_t fromA = word + 0x1F * kOnes;  // high bit set from 'a' up
  const uint64_t pastZ = word + 0x05 * kOnes;  // high bit set from '{' up
  return word - (((fromA & ~pastZ) & (0x80 * kOnes)) >> 2);
}

// A hash of one key name with ASCII letters folded, taken eight bytes at a
// time: a key line's raw ASCII text and the same name decoded (CanonicalBytes)
// hash alike.
uint64_t NameHash(std::string_view bytes) {
  uint64_t hash = bytes.size() * 0x9E3779B97F4A7C15ULL;
  for (size_t i = 0; i < bytes.size(); i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, std::min<size_t>(8, bytes.size() - i));
    hash = (hash ^ UpperAsciiWord(word)) * 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 32;
  }
  return hash;
}

// A decoded name as the bytes NameHash takes: ASCII units upper-cased, one
// byte each; any other unit as three bytes of 0x80 and above, which no raw
// ASCII name holds.
std::string CanonicalBytes(const WineName& name) {
  std::string bytes;
  for (const char16_t unit : name) {
    if (unit < 0x80) {
      bytes += static_cast<char>(AsciiUpper(unit));
    } else {
      bytes += static_cast<char>(0xE0 | (unit >> 12));
      bytes += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return bytes;
}

// The hash of a key path: the hash of the path above it extended by the hash
// of its last name. The hive itself hashes as kRootHash.
constexpr uint64_t kRootHash = 0xCBF29CE484222325ULL;

uint64_t ExtendPathHash(uint64_t parent, uint64_t name) {
  uint64_t hash = (parent ^ name) * 0xC4CEB9FE1A85EC53ULL;
  return hash ^ (hash >> 29);
}

uint64_t HashOf(const WineKeyPath& path, size_t components) {
  uint64_t hash = kRootHash;
  for (size_t i = 0; i < components; ++i)
    hash = ExtendPathHash(hash, NameHash(CanonicalBytes(path[i])));
  return hash;
}

size_t CommonPrefix(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  // Eight bytes at a time: neighbouring key lines share most of their text.
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The 32-bit view of a key on a 64-bit prefix: "Software\X" lives in
// "Software\Wow6432Node\X".
std::optional<WineKeyPath> Wow64Path(const WineKeyPath& path) {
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

// What indexing keeps of the last plain key line: its text and the path hash
// where each of its components ends, so that the next line, which mostly
// shares its upper components, is hashed only from where it differs.
struct WineRegistryHive::PreviousKeyLine {
  struct ComponentEnd {
    size_t next;  // where the line goes on after the "\\" that ends it
    uint64_t hash;
  };
  std::string text;
  std::vector<ComponentEnd> ends;
};

WineRegistryHive::WineRegistryHive(WineRegistryReader read, uint64_t size)
    : read_(std::move(read)) {
  // Room for twice the key lines of a prefix's registry (about two hundred
  // bytes a key), so the lists are not copied as they grow: room not used is
  // never touched and costs no memory.
  keyLines_.reserve(size / 96);
  entries_.reserve(size / 64);
  PreviousKeyLine previous;
  size_ = ForEachLine(0, [&](uint64_t offset, std::string_view line) {
    if (offset == 0) {
      registryFile_ = line == kHeader;
      return registryFile_;
    }
    if (line.empty()) return true;
    if (line[0] == '#' && line.starts_with("#arch=")) {
      arch_ = std::string(line.substr(6));
    } else if (line[0] == '[') {
      keyLines_.push_back(offset);
      IndexKeyLine(line, static_cast<uint32_t>(keyLines_.size() - 1), previous);
    }
    return true;
  });
  BuildSlots();
}

void WineRegistryHive::BuildSlots() {
  size_t size = 16;
  while (size < 2 * entries_.size()) size *= 2;
  slots_.assign(size, 0);
  for (size_t i = 0; i < entries_.size(); ++i) {
    size_t at = entries_[i].hash & (size - 1);
    while (slots_[at] != 0) at = (at + 1) & (size - 1);
    slots_[at] = static_cast<uint32_t>(i + 1);
  }
}

uint64_t WineRegistryHive::ForEachLine(
    uint64_t offset, const std::function<bool(uint64_t, std::string_view)>& onLine) const {
  std::string buffer(kReadChunk, '\0');
  size_t filled = 0;
  for (;;) {
    const size_t got = read_(offset + filled, buffer.data() + filled, buffer.size() - filled);
    const bool atEnd = got == 0;
    filled += got;
    size_t start = 0;
    for (;;) {
      const void* found = std::memchr(buffer.data() + start, '\n', filled - start);
      if (found == nullptr && !(atEnd && start < filled)) break;
      const size_t end = found ? static_cast<const char*>(found) - buffer.data() : filled;
      if (!onLine(offset + start, WithoutReturn({buffer.data() + start, end - start})))
        return offset + start;
      start = end + 1;
    }
    if (atEnd) return offset + filled;
    // The unfinished last line moves to the front; one longer than the
    // buffer makes it grow.
    if (start == 0 && filled == buffer.size()) buffer.resize(buffer.size() * 2);
    std::memmove(buffer.data(), buffer.data() + start, filled - start);
    filled -= start;
    offset += start;
  }
}

// Every key line is entered under its own path and under each path above it,
// so that a key with no line of its own is still found. Most lines share
// their upper components with the line before, whose entries already cover
// those.
void WineRegistryHive::IndexKeyLine(std::string_view line, uint32_t keyLine,
                                    PreviousKeyLine& previous) {
  if (IndexPlainKeyLine(line, keyLine, previous)) return;
  previous.text.clear();
  previous.ends.clear();
  const auto path = ParseWineKeyLine(line);
  if (!path) return;  // a malformed key line is skipped, as the prefix does
  for (size_t n = 1; n < path->size(); ++n) entries_.push_back({HashOf(*path, n), keyLine, true});
  entries_.push_back({HashOf(*path, path->size()), keyLine, false});
}

// The common line: ASCII, its only escapes the "\\" between components. Hashed
// from the raw bytes without decoding; false (and nothing entered) for any
// other line.
bool WineRegistryHive::IndexPlainKeyLine(std::string_view line, uint32_t keyLine,
                                         PreviousKeyLine& previous) {
  // Resume after the last component the previous line shares with this one.
  const size_t shared = CommonPrefix(line, previous.text);
  size_t kept = 0;
  while (kept < previous.ends.size() && previous.ends[kept].next <= shared) ++kept;
  uint64_t hash = kept > 0 ? previous.ends[kept - 1].hash : kRootHash;
  const size_t mark = entries_.size();
  auto& ends = previous.ends;  // becomes this line's; the caller drops it on false
  ends.resize(kept);
  size_t name = kept > 0 ? previous.ends[kept - 1].next : 1;  // where the current name starts
  for (size_t i = name; i < line.size(); ++i) {
    const char c = line[i];
    if (c != '\\' && c != ']') {
      if (static_cast<unsigned char>(c) >= 0x80) break;
      continue;
    }
    if (c == '\\' && (i + 1 >= line.size() || line[i + 1] != '\\')) break;
    if (i > name) hash = ExtendPathHash(hash, NameHash(line.substr(name, i - name)));
    if (c == ']') {
      entries_.push_back({hash, keyLine, false});
      previous.text.assign(line);
      return true;
    }
    if (i > name) {
      entries_.push_back({hash, keyLine, true});
      ends.push_back({i + 2, hash});
    }
    name = i + 2;
    ++i;
  }
  entries_.resize(mark);
  return false;
}

std::string WineRegistryHive::ReadBlock(uint32_t keyLine) const {
  const uint64_t begin = keyLines_[keyLine];
  const uint64_t end = keyLine + 1 < keyLines_.size() ? keyLines_[keyLine + 1] : size_;
  std::string block(end - begin, '\0');
  size_t filled = 0;
  while (filled < block.size()) {
    const size_t got = read_(begin + filled, block.data() + filled, block.size() - filled);
    if (got == 0) break;
    filled += got;
  }
  block.resize(filled);
  return block;
}

bool WineRegistryHive::Find(const WineKeyPath& path, std::vector<WineValue>& values) const {
  bool found = path.empty();  // the hive itself
  const uint64_t hash = HashOf(path, path.size());
  // A key named on several lines has the values of all of them, in file order.
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
    const Entry& candidate = entries_[slots_[at] - 1];
    if (candidate.hash != hash) continue;
    const std::string block = ReadBlock(candidate.keyLine);
    std::string_view rest = block;
    const auto key = ParseWineKeyLine(NextLine(rest));
    if (!key) continue;
    const int relation = WineKeyRelation(*key, path);
    if (relation == (candidate.below ? 2 : 1)) found = true;
    if (relation != 1 || candidate.below) continue;
    while (!rest.empty()) {
      const std::string_view line = NextLine(rest);
      if (line.empty() || (line[0] != '"' && line[0] != '@')) continue;
      if (auto value = ParseWineValueLine(line)) values.push_back(std::move(*value));
    }
  }
  return found;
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
      const bool win64 = arch_ ? *arch_ == "win64" : Find(*wow, ignored);
      if (win64) return Open(*wow);
    }
  }
  return Open(wanted);
}

std::vector<WineName> WineRegistryHive::SubKeysOf(const WineKeyPath& path) const {
  std::vector<WineName> names;
  ForEachLine(0, [&](uint64_t, std::string_view line) {
    if (line.empty() || line[0] != '[' || SurelyUnrelatedKeyLine(line, path)) return true;
    const auto key = ParseWineKeyLine(line);
    if (!key || WineKeyRelation(*key, path) != 2) return true;
    const WineName& name = (*key)[path.size()];
    const bool known = std::any_of(names.begin(), names.end(),
                                   [&](const WineName& n) { return SameWineName(n, name); });
    if (!known) names.push_back(name);
    return true;
  });
  return names;
}

std::shared_ptr<const WineRegistryHive> WineRegistryHive::OverText(std::string text) {
  auto shared = std::make_shared<const std::string>(std::move(text));
  auto read = [shared](uint64_t offset, char* buffer, size_t count) -> size_t {
    return offset >= shared->size() ? 0 : shared->copy(buffer, count, offset);
  };
  return std::make_shared<const WineRegistryHive>(read, shared->size());
}

std::unique_ptr<RegistryKey> ParseWineRegistryKey(const std::string& fileText,
                                                  const std::string& keyPath, RegistryView view) {
  return WineRegistryHive::OverText(fileText)->OpenKey(keyPath, view);
}

}  // namespace xxj
