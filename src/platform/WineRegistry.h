#pragma once
// Read-only access to a registry file of a Wine prefix ("system.reg",
// "user.reg"), in the text format the prefix keeps them in.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Machine.h"
#include "platform/WineRegistryLine.h"

namespace xxj {

// The text of one registry file with an index of its key lines, built in one
// pass, so that opening a key costs a lookup and the decoding of that key's
// own lines instead of a pass over the whole file. Immutable once built.
class WineRegistryHive : public std::enable_shared_from_this<WineRegistryHive> {
 public:
  explicit WineRegistryHive(std::string text);

  // keyPath is GBK, components separated by "\" (a leading "\" is allowed),
  // compared without regard to ASCII case. nullptr when the text is not a
  // registry file or the key is absent. View Bits32 reads "Software\..."
  // from "Software\Wow6432Node\..." on a 64-bit prefix. The key keeps the
  // hive alive. The hive must be owned by a shared_ptr.
  std::unique_ptr<RegistryKey> OpenKey(const std::string& keyPath, RegistryView view) const;

  // Names of the keys directly below path, each once, in file order.
  std::vector<WineName> SubKeysOf(const WineKeyPath& path) const;

 private:
  // One key line's claim under a path hash: it is the key, or lies below it.
  struct Entry {
    uint64_t hash;
    uint32_t keyLine;  // index into keyLines_
    bool below;
    bool operator<(const Entry& other) const;
  };

  void IndexKeyLine(std::string_view line, uint32_t keyLine, std::string_view& previousPlain);
  bool IndexPlainKeyLine(std::string_view line, uint32_t keyLine, std::string_view previousPlain);
  // Whether the key exists; its values from every line that names it.
  bool Find(const WineKeyPath& path, std::vector<WineValue>& values) const;
  std::unique_ptr<RegistryKey> Open(const WineKeyPath& path) const;
  std::string_view LineAt(size_t offset, size_t* next = nullptr) const;
  void ReadValues(uint32_t keyLine, std::vector<WineValue>& values) const;

  std::string text_;
  bool registryFile_ = false;
  std::optional<std::string> arch_;  // the last "#arch=" line's value
  std::vector<size_t> keyLines_;     // offsets of every key line, in file order
  std::vector<Entry> entries_;       // sorted by hash
};

// The same over a file's text, for callers that hold it once.
std::unique_ptr<RegistryKey> ParseWineRegistryKey(const std::string& fileText,
                                                  const std::string& keyPath, RegistryView view);

}  // namespace xxj
