#include "platform/posix/PrefixRunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

constexpr const char* kLockFileName = "/.xxjinstall.lock";

class PrefixLock : public RunLock {
 public:
  PrefixLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // Removed while still locked: a run that opened the file meanwhile finds,
  // once it gets the lock, that the name no longer leads to its file, and
  // tries again.
  ~PrefixLock() override {
    unlink(path_.c_str());
    close(fd_);
  }
  PrefixLock(const PrefixLock&) = delete;
  PrefixLock& operator=(const PrefixLock&) = delete;

 private:
  int fd_;
  std::string path_;
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

RunClaim Refused(const std::string& path, int error) {
  RunClaim claim;
  claim.error = Gbk("无法在Wine前缀中建立锁文件") + GbkFromUtf8(path) + Gbk("：") +
                GbkFromUtf8(std::strerror(error));
  return claim;
}

}  // namespace

std::string PrefixUnusableReason(const std::string& prefixUnixPath) {
  struct stat st;
  const std::string shown = GbkFromUtf8(prefixUnixPath);
  if (stat(prefixUnixPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Gbk("找不到Wine前缀") + shown +
           Gbk("（由环境变量WINEPREFIX指定，未设置时为~/.wine）：本机上没有可以导入的计价软件");
  }
  if (stat((prefixUnixPath + "/system.reg").c_str(), &st) != 0) {
    return Gbk("Wine前缀") + shown +
           Gbk("中没有注册表文件system.reg：它不是Wine前缀，或Wine从未在其中运行过");
  }
  return {};
}

RunClaim ClaimPrefixRun(const std::string& prefixUnixPath) {
  const std::string path = prefixUnixPath + kLockFileName;
  // A few rounds at most: each lost round means another run released the
  // file between our open and our lock.
  for (int round = 0; round < 8; ++round) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return Refused(path, errno);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      close(fd);
      if (error != EWOULDBLOCK) return Refused(path, error);
      RunClaim claim;
      claim.heldByAnotherRun = true;
      return claim;
    }
    struct stat locked, named;
    if (fstat(fd, &locked) == 0 && stat(path.c_str(), &named) == 0 && SameFile(locked, named)) {
      RunClaim claim;
      claim.lock = std::make_unique<PrefixLock>(fd, path);
      return claim;
    }
    close(fd);
  }
  return Refused(path, EAGAIN);
}

}  // namespace xxj
