#include "platform/posix/WineRegistryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace xxj {
namespace {

// File time stamps come from a clock that ticks in milliseconds; a file
// modified within this long before it was read may change again without its
// stamp showing it.
constexpr int64_t kUnsureStampNanoseconds = 1'000'000'000;

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The file the index was built from stays open while the index lives: keys
// are read back from it, the same file even when the prefix has replaced it.
class OpenRegistryFile {
 public:
  explicit OpenRegistryFile(int fd) : fd_(fd) {}
  ~OpenRegistryFile() { close(fd_); }
  OpenRegistryFile(const OpenRegistryFile&) = delete;
  OpenRegistryFile& operator=(const OpenRegistryFile&) = delete;

  size_t Read(uint64_t offset, char* buffer, size_t count) const {
    for (;;) {
      const ssize_t got = pread(fd_, buffer, count, static_cast<off_t>(offset));
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) return 0;
    }
  }

 private:
  int fd_;
};

}  // namespace

bool WineRegistryFile::Stamp::operator==(const Stamp& other) const {
  return exists == other.exists && device == other.device && inode == other.inode &&
         size == other.size && Nanoseconds(modified) == Nanoseconds(other.modified);
}

WineRegistryFile::WineRegistryFile(std::string unixPath) : path_(std::move(unixPath)) {}

WineRegistryFile::Stamp WineRegistryFile::StampOf(const std::string& unixPath) {
  struct stat st;
  if (stat(unixPath.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

std::unique_ptr<RegistryKey> WineRegistryFile::OpenKey(const std::string& keyPath,
                                                       RegistryView view) {
  const auto hive = CurrentHive();
  return hive ? hive->OpenKey(keyPath, view) : nullptr;
}

int WineRegistryFile::Reads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reads_;
}

std::shared_ptr<const WineRegistryHive> WineRegistryFile::CurrentHive() {
  std::lock_guard<std::mutex> lock(mutex_);
  const Stamp now = StampOf(path_);
  if (!now.exists) {
    stamp_ = now;
    hive_.reset();
  } else if (stampUnsure_ || !(now == stamp_)) {
    Read();
  }
  return hive_;
}

// Through one descriptor, so the index and its stamp belong to the same file
// even when the prefix replaces it meanwhile.
void WineRegistryFile::Read() {
  hive_.reset();
  stamp_ = {};
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const auto file = std::make_shared<const OpenRegistryFile>(fd);
  timespec readAt{};
  clock_gettime(CLOCK_REALTIME, &readAt);
  struct stat st;
  if (fstat(fd, &st) != 0) return;
  stamp_ = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  stampUnsure_ = Nanoseconds(readAt) - Nanoseconds(st.st_mtim) < kUnsureStampNanoseconds;
  hive_ = std::make_shared<const WineRegistryHive>(
      [file](uint64_t offset, char* buffer, size_t count) {
        return file->Read(offset, buffer, count);
      },
      static_cast<uint64_t>(st.st_size));
  ++reads_;
}

}  // namespace xxj
