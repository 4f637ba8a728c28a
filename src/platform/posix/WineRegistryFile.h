#pragma once
// A registry file of a Wine prefix, read and indexed at its first use and
// reused while the file on disk stays the same: discovery opens product keys
// dozens of times in a run, and a used prefix's "system.reg" runs to
// megabytes.

#include <sys/types.h>
#include <time.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/Machine.h"
#include "platform/posix/WineRegistry.h"

namespace xxj {

class WineRegistryFile {
 public:
  explicit WineRegistryFile(std::string unixPath);

  // nullptr when the file is missing or not a registry file, or the key is
  // absent. A file the prefix replaced or rewrote since the last read is read
  // again first (a stat per open tells).
  std::unique_ptr<RegistryKey> OpenKey(const std::string& keyPath, RegistryView view);

  // How many times the file was read and indexed.
  int Reads() const;

 private:
  // What tells one state of the file from another without reading it.
  struct Stamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const Stamp& other) const;
  };

  static Stamp StampOf(const std::string& unixPath);
  std::shared_ptr<const WineRegistryHive> CurrentHive();
  void Read();

  const std::string path_;
  mutable std::mutex mutex_;
  Stamp stamp_;
  // Set when the file was modified so shortly before it was read that a
  // further write could leave its time stamp unchanged.
  bool stampUnsure_ = true;
  std::shared_ptr<const WineRegistryHive> hive_;
  int reads_ = 0;
};

}  // namespace xxj
