#pragma once
// Read-only access to a registry file of a Wine prefix ("system.reg",
// "user.reg"), in the text format the prefix keeps them in.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Machine.h"
#include "platform/posix/WineRegistryLine.h"

namespace xxj {

// Reads up to count bytes of a registry file at offset into buffer; fewer (0
// at the end) when the file holds fewer.
using WineRegistryReader = std::function<size_t(uint64_t offset, char* buffer, size_t count)>;

// An index of one registry file's key lines, built in one pass over the file
// without keeping its text: opening a key reads that key's own lines back
// through the reader, so a prefix's registry costs a pass and a few reads,
// not a pass per key and not its size in memory. Immutable once built.
class WineRegistryHive : public std::enable_shared_from_this<WineRegistryHive> {
 public:
  // size is the file's size, by which the index sets aside its room.
  WineRegistryHive(WineRegistryReader read, uint64_t size);
  // The index of a file's text held in memory.
  static std::shared_ptr<const WineRegistryHive> OverText(std::string text);

  // keyPath is GBK, components separated by "\" (a leading "\" is allowed),
  // compared without regard to ASCII case. nullptr when the file is not a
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
  };

  // Calls onLine(offset, line) for every line from offset on, without its
  // line break, until onLine returns false; the offset where it stopped.
  uint64_t ForEachLine(uint64_t offset,
                       const std::function<bool(uint64_t, std::string_view)>& onLine) const;
  struct PreviousKeyLine;
  void BuildSlots();
  void IndexKeyLine(std::string_view line, uint32_t keyLine, PreviousKeyLine& previous);
  bool IndexPlainKeyLine(std::string_view line, uint32_t keyLine, PreviousKeyLine& previous);
  // The key line and the value lines after it.
  std::string ReadBlock(uint32_t keyLine) const;
  // Whether the key exists; its values from every line that names it.
  bool Find(const WineKeyPath& path, std::vector<WineValue>& values) const;
  std::unique_ptr<RegistryKey> Open(const WineKeyPath& path) const;

  WineRegistryReader read_;
  uint64_t size_ = 0;
  bool registryFile_ = false;
  std::optional<std::string> arch_;  // the last "#arch=" line's value
  std::vector<uint64_t> keyLines_;   // offsets of every key line, in file order
  std::vector<Entry> entries_;       // in file order
  // An open-addressed table over entries_ by hash: index + 1, 0 where free.
  // The entries of one hash stand in file order along their probe sequence.
  std::vector<uint32_t> slots_;
};

// The same over a file's text.
std::unique_ptr<RegistryKey> ParseWineRegistryKey(const std::string& fileText,
                                                  const std::string& keyPath, RegistryView view);

}  // namespace xxj
