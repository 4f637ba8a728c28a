/*
 * Implements Machine over a Wine prefix. Each Windows path arrives in GBK, is converted to UTF-8,
 * normalized against current_, and mapped to a Unix path by WinePaths. File operations then add
 * Windows rules Linux lacks: refusing writes to read-only files, sharing modes tracked in a
 * ShareTable across this machine's handles, and no deleting, moving or overwriting of a file open
 * through it. Registry keys come from the prefix's system.reg and user.reg, processes from /proc,
 * and traces go through the trace socket. Failures are reported as GBK reasons built by OsReason.
 */
#include "platform/posix/WineMachine.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/OsReasons.h"
#include "platform/posix/DosAttributes.h"
#include "platform/posix/PosixLibrary.h"
#include "platform/posix/PrefixRunLock.h"
#include "platform/posix/TraceSocket.h"
#include "platform/posix/WinePaths.h"
#include "platform/posix/WineRegistryFile.h"
#include "support/base/AsciiCase.h"
#include "support/base/TextEncoding.h"

// Passed to posix_spawnp, so xdg-open inherits this process's whole environment.
extern char** environ;

namespace xxj {
namespace {

// Each message is built once, on first use.
const std::string& SharingViolation() {
  static const std::string text = OsReasonText(OsFailure::InUse);
  return text;
}
const std::string& ReadOnlyDenied() {
  static const std::string text = OsReasonText(OsFailure::ReadOnlyFile);
  return text;
}
const std::string& NotOnDrive() {
  static const std::string text = OsReasonText(OsFailure::NotOnDrive);
  return text;
}

// Always false. In "return Fail(error, ...), nullptr" the comma operator makes the result nullptr.
bool Fail(std::string* error, const std::string& reason) {
  if (error != nullptr) *error = reason;
  return false;
}

// The OS's reason in the user's words; an error no message expects keeps
// its number.
std::string OsReason(int error) {
  // Several errno values can share one message. Example: ENOSPC and EDQUOT both read as a full
  // disk.
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return OsReasonText(OsFailure::DiskFull);
    case EACCES:
    case EPERM:
      return OsReasonText(OsFailure::AccessDenied);
    case EROFS:
      return OsReasonText(OsFailure::ReadOnlyDisk);
    case ENOENT:
      return OsReasonText(OsFailure::NotFound);
    case ENOTDIR:
      return OsReasonText(OsFailure::NotAFolder);
    case EISDIR:
      return OsReasonText(OsFailure::IsAFolder);
    case EEXIST:
      return OsReasonText(OsFailure::AlreadyExists);
    case EBUSY:
    case ETXTBSY:
      return OsReasonText(OsFailure::InUse);
    case ENAMETOOLONG:
      return OsReasonText(OsFailure::NameTooLong);
    case EMFILE:
    case ENFILE:
      return OsReasonText(OsFailure::TooManyOpenFiles);
    case EIO:
      return OsReasonText(OsFailure::DiskError);
    case EFBIG:
      return OsReasonText(OsFailure::TooLarge);
    case ENOMEM:
      return OsReasonText(OsFailure::OutOfMemory);
    default:
      // Any other errno keeps its number, e.g. 22 is appended to the fixed GBK prefix.
      return Gbk("系统错误") + std::to_string(error);
  }
}

// Writable for anyone at all.
bool IsWritableMode(mode_t mode) {
  return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Sharing modes among the files this machine has open, as the platform keeps
// them among a machine's handles: a new opener must be granted what it asks
// for by every holder and must grant what every holder already does.
class ShareTable {
 public:
  // 0 when the open conflicts with a holder.
  uint64_t Add(dev_t device, ino_t inode, bool read, bool write, uint32_t share) {
    // Example: a holder opened for reading with share = read only. A new writer is refused, since
    // the holder's share lacks write. A new reader that shares nothing is also refused, since it
    // would deny the holder's read.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& e : entries_) {
      if (e.device != device || e.inode != inode) continue;
      if (read && !(e.share & kShareRead)) return 0;
      if (write && !(e.share & kShareWrite)) return 0;
      if (e.read && !(share & kShareRead)) return 0;
      if (e.write && !(share & kShareWrite)) return 0;
    }
    // Ids start at 1, so 0 can mean refused.
    entries_.push_back({device, inode, read, write, share, ++lastId_});
    return lastId_;
  }

  // An unknown id leaves the table unchanged.
  void Remove(uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].id == id) {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }

  // Whether a path is open through this machine: such a file can be neither
  // deleted nor renamed, since the sharing modes never grant deletion.
  bool IsOpen(const std::string& unixPath) {
    struct stat st;
    // stat follows symlinks, so a link to an open file also counts as open.
    if (stat(unixPath.c_str(), &st) != 0) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& e : entries_) {
      if (e.device == st.st_dev && e.inode == st.st_ino) return true;
    }
    return false;
  }

 private:
  struct Entry {
    dev_t device;
    ino_t inode;
    bool read;
    bool write;
    uint32_t share;
    uint64_t id;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  uint64_t lastId_ = 0;
};

// An open file descriptor plus its ShareTable entry. The shared_ptr keeps the table alive for as
// long as any handle needs to remove its entry.
class WineFileHandle : public FileHandle {
 public:
  WineFileHandle(int fd, std::shared_ptr<ShareTable> shares, uint64_t shareId)
      : fd_(fd), shares_(std::move(shares)), shareId_(shareId) {}
  // Removing the entry lets later opens that it blocked go through.
  ~WineFileHandle() override {
    close(fd_);
    shares_->Remove(shareId_);
  }
  WineFileHandle(const WineFileHandle&) = delete;
  WineFileHandle& operator=(const WineFileHandle&) = delete;

  // Loops until count bytes or end of file, so a short result means end of file. When an error
  // comes after some bytes, those bytes are returned and the error waits in lastError_.
  int64_t Read(void* buffer, int64_t count) override {
    if (count < 0) return -1;
    int64_t done = 0;
    while (done < count) {
      const ssize_t n = read(fd_, static_cast<char*>(buffer) + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        lastError_ = errno;
        return done > 0 ? done : -1;
      }
      if (n == 0) break;
      done += n;
    }
    return done;
  }

  int64_t Write(const void* buffer, int64_t count) override {
    if (count < 0) return -1;
    int64_t done = 0;
    while (done < count) {
      const ssize_t n = write(fd_, static_cast<const char*>(buffer) + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      // A write that takes nothing is reported as a full disk.
      if (n <= 0) {
        lastError_ = n < 0 ? errno : ENOSPC;
        return done > 0 ? done : -1;
      }
      done += n;
    }
    return done;
  }

  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    const int whence = origin == SeekOrigin::Begin     ? SEEK_SET
                       : origin == SeekOrigin::Current ? SEEK_CUR
                                                       : SEEK_END;
    // -1 on failure, without setting lastError_.
    return lseek(fd_, offset, whence);
  }

  int64_t Size() override {
    struct stat st;
    return fstat(fd_, &st) == 0 ? st.st_size : -1;
  }

  // Cuts or extends the file at the current position.
  bool SetEndOfFile() override {
    const off_t position = lseek(fd_, 0, SEEK_CUR);
    return Succeeded(position >= 0 && ftruncate(fd_, position) == 0);
  }

  bool Flush() override { return Succeeded(fsync(fd_) == 0); }

  // Empty until some operation failed.
  std::string LastError() const override { return lastError_ != 0 ? OsReason(lastError_) : ""; }

 private:
  bool Succeeded(bool ok) {
    if (!ok) lastError_ = errno;
    return ok;
  }

  int lastError_ = 0;
  int fd_;
  std::shared_ptr<ShareTable> shares_;
  uint64_t shareId_;
};

// One code point per element, so "?" of a pattern takes a whole character.
std::u32string CodePoints(const std::string& utf8) {
  std::u32string result;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The length comes from the lead byte: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx
    // is 4. Any other byte, or a sequence cut off at the end, counts as one code point of its own
    // value.
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + length > utf8.size()) length = 1;
    // 0x7F >> length keeps the lead byte's payload: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
    char32_t point = length == 1 ? c : c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) point = (point << 6) | (utf8[i + k] & 0x3F);
    // Only ASCII letters are folded to lower case.
    result += AsciiLower(point);
    i += length;
  }
  return result;
}

// Matches mask[m..] against name[n..], backtracking on each '*'.
bool WildcardMatch(const std::u32string& mask, size_t m, const std::u32string& name, size_t n) {
  while (m < mask.size()) {
    if (mask[m] == U'*') {
      while (m < mask.size() && mask[m] == U'*') ++m;
      if (m == mask.size()) return true;
      // k runs up to name.size() inclusive, so '*' may match an empty tail. Example: "*.txt"
      // against "a.txt" tries each suffix until ".txt" matches.
      for (size_t k = n; k <= name.size(); ++k) {
        if (WildcardMatch(mask, m, name, k)) return true;
      }
      return false;
    }
    if (n == name.size()) return false;
    if (mask[m] != U'?' && mask[m] != name[n]) return false;
    ++m;
    ++n;
  }
  return n == name.size();
}

// Windows wildcards: "*" and "?" without regard to ASCII case, and a mask
// ending in ".*" also takes names without an extension ("*.*" takes all).
bool MatchesMask(const std::string& maskUtf8, const std::string& nameUtf8) {
  const std::u32string mask = CodePoints(maskUtf8);
  const std::u32string name = CodePoints(nameUtf8);
  if (WildcardMatch(mask, 0, name, 0)) return true;
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == U".*" &&
      name.find(U'.') == std::u32string::npos) {
    // Example: "*.*" against "readme" fails the first match (no dot), then matches as "*".
    // Likewise "data.*" takes "data".
    return WildcardMatch(mask.substr(0, mask.size() - 2), 0, name, 0);
  }
  return false;
}

// A rename that refuses to replace an existing target.
int RenameNoReplace(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE fails atomically on an existing target. EINVAL or ENOSYS means the file
  // system or kernel lacks it, so it falls back to checking first, then renaming.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  struct stat st;
  // lstat, so even a dangling link counts as an existing target.
  if (lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from.c_str(), to.c_str());
}

// On failure errno tells why; a write that takes nothing counts as a full
// disk.
bool CopyBytes(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(to, buffer + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      // A write of 0 bytes sets ENOSPC, so the caller's errno reads as a full disk.
      if (w == 0) errno = ENOSPC;
      if (w <= 0) return false;
      done += w;
    }
  }
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // A file that cannot be opened gives an empty string.
  content << in.rdbuf();
  return content.str();
}

std::string BaseNameAnySeparator(const std::string& path) {
  // Both separators count, since a command line may hold a Windows path, e.g. "C:\dir\prog.exe"
  // gives "prog.exe".
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool IsProcessFolderName(const char* name) {
  // Only non-empty all-digit names, which are process folders under /proc.
  return *name != '\0' &&
         std::string_view(name).find_first_not_of("0123456789") == std::string::npos;
}

// Whether one of the descriptors listed in fdFolder ("/proc/<pid>/fd") is
// the file with that device and inode. A process that ended, or that is not
// ours to look into, holds nothing we can see.
bool DescriptorsHoldFile(const std::string& fdFolder, const struct stat& file) {
  DIR* fds = opendir(fdFolder.c_str());
  if (fds == nullptr) return false;
  bool held = false;
  while (const dirent* entry = readdir(fds)) {
    struct stat st;
    // Without AT_SYMLINK_NOFOLLOW, each fd entry is followed to the open file itself. Folders held
    // open are not counted.
    if (fstatat(dirfd(fds), entry->d_name, &st, 0) == 0 && st.st_dev == file.st_dev &&
        st.st_ino == file.st_ino && !S_ISDIR(st.st_mode)) {
      held = true;
      break;
    }
  }
  closedir(fds);
  return held;
}

class WineMachine : public Machine {
 public:
  explicit WineMachine(std::string prefix)
      : prefix_(std::move(prefix)),
        paths_(prefix_),
        shares_(std::make_shared<ShareTable>()),
        machineHive_(prefix_ + "/system.reg"),
        userHive_(prefix_ + "/user.reg") {
    // The current folder starts as the process's working folder mapped into Windows form, or "Z:\"
    // when that gives nothing.
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) current_ = paths_.FromUnix(cwd);
    if (current_.empty()) current_ = "Z:\\";
  }

  // --- Files and folders ---

  std::unique_ptr<FileHandle> OpenFile(const std::string& path, FileAccess access, uint32_t share,
                                       FileDisposition disposition, std::string* error) override {
    const std::string unix = Unix(path);
    // An empty mapping means the path lies on no drive.
    if (unix.empty()) return Fail(error, NotOnDrive()), nullptr;
    struct stat st;
    const bool existed = stat(unix.c_str(), &st) == 0;
    const bool wantsWrite = access != FileAccess::Read;
    if (existed) {
      // A folder can never be opened as a file.
      if (S_ISDIR(st.st_mode)) return Fail(error, OsReason(EISDIR)), nullptr;
      if (disposition == FileDisposition::CreateNew) return Fail(error, OsReason(EEXIST)), nullptr;
      // The owner may write a read-only file on Linux; the platform refuses.
      if ((wantsWrite || disposition == FileDisposition::CreateAlways) &&
          !IsWritableMode(st.st_mode)) {
        return Fail(error, ReadOnlyDenied()), nullptr;
      }
    } else if (disposition == FileDisposition::OpenExisting) {
      // errno still holds the reason from the stat above.
      return Fail(error, OsReason(errno)), nullptr;
    }
    int flags = O_CLOEXEC;
    flags |= access == FileAccess::Read    ? O_RDONLY
             : access == FileAccess::Write ? O_WRONLY
                                           : O_RDWR;
    // Every disposition but OpenExisting may create. O_EXCL makes CreateNew fail if the file
    // appeared after the stat.
    if (disposition != FileDisposition::OpenExisting) flags |= O_CREAT;
    if (disposition == FileDisposition::CreateNew) flags |= O_EXCL;
    // 0666 is reduced by the umask.
    const int fd = open(unix.c_str(), flags, 0666);
    if (fd < 0) return Fail(error, OsReason(errno)), nullptr;
    struct stat opened;
    // The share entry is keyed by the opened descriptor, not the path, so it names the file
    // actually open.
    fstat(fd, &opened);
    const uint64_t id =
        shares_->Add(opened.st_dev, opened.st_ino, access != FileAccess::Write, wantsWrite, share);
    if (id == 0) {
      close(fd);
      return Fail(error, SharingViolation()), nullptr;
    }
    // The handle exists before truncating, so a failed truncation closes the descriptor and drops
    // the share entry through its destructor.
    auto handle = std::make_unique<WineFileHandle>(fd, shares_, id);
    // Truncate only once the sharing check passed, so a refused open changes nothing.
    if (existed && disposition == FileDisposition::CreateAlways && ftruncate(fd, 0) != 0 &&
        truncate(unix.c_str(), 0) != 0) {
      return Fail(error, OsReason(errno)), nullptr;
    }
    return handle;
  }

  uint32_t GetFileAttributes(const std::string& path) override {
    const std::string unix = Unix(path);
    return unix.empty() ? kInvalidFileAttributes : ReadDosAttributes(unix);
  }

  bool SetFileAttributes(const std::string& path, uint32_t attributes) override {
    const std::string unix = Unix(path);
    return !unix.empty() && WriteDosAttributes(unix, attributes);
  }

  bool FileExists(const std::string& path) override {
    struct stat st;
    const std::string unix = Unix(path);
    // A folder does not count as a file.
    return !unix.empty() && stat(unix.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  }

  bool DirectoryExists(const std::string& path) override {
    struct stat st;
    const std::string unix = Unix(path);
    return !unix.empty() && stat(unix.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  bool CopyFile(const std::string& source, const std::string& target, bool failIfExists,
                std::string* error) override {
    return Copy(source, target, failIfExists, true, error);
  }

  bool CopyFileUnflushed(const std::string& source, const std::string& target, bool failIfExists,
                         std::string* error) override {
    return Copy(source, target, failIfExists, false, error);
  }

  bool MoveFile(const std::string& source, const std::string& target, bool replace) override {
    const std::string from = Unix(source);
    const std::string to = Unix(target);
    // A source open through this machine cannot be moved.
    if (from.empty() || to.empty() || shares_->IsOpen(from)) return false;
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) return false;
    if (!replace) return RenameNoReplace(from, to) == 0;
    // When replacing, a target file that is read-only or open here is refused. A target folder is
    // left for rename to judge.
    if (stat(to.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
        (!IsWritableMode(st.st_mode) || shares_->IsOpen(to))) {
      return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
  }

  bool HardLink(const std::string& existing, const std::string& link) override {
    const std::string from = Unix(existing);
    const std::string to = Unix(link);
    // ::link reaches the POSIX call, which the parameter named link hides.
    return !from.empty() && !to.empty() && ::link(from.c_str(), to.c_str()) == 0;
  }

  bool DeleteFile(const std::string& path) override {
    const std::string unix = Unix(path);
    struct stat st;
    // lstat, so a symlink itself is deleted, never its target. Folders are refused.
    if (unix.empty() || lstat(unix.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    // A link's own mode says nothing about write protection, so only real files need a write bit.
    if (!S_ISLNK(st.st_mode) && !IsWritableMode(st.st_mode)) return false;
    if (shares_->IsOpen(unix)) return false;
    return unlink(unix.c_str()) == 0;
  }

  bool CreateDirectory(const std::string& path) override {
    const std::string unix = Unix(path);
    return !unix.empty() && mkdir(unix.c_str(), 0777) == 0;
  }

  bool RemoveDirectory(const std::string& path) override {
    const std::string unix = Unix(path);
    // rmdir removes only an empty folder.
    return !unix.empty() && rmdir(unix.c_str()) == 0;
  }

  bool ForceDirectories(const std::string& path) override {
    const std::string full = WinePaths::Normalize(Utf8FromGbk(path), current_);
    if (full.empty()) return false;
    // Starts after "X:\", so the drive root is never created.
    size_t cut = 3;  // after "X:\"
    for (;;) {
      // Example: "C:\a\b" first checks "C:\a" (cut 4), then, with no further backslash, the whole
      // "C:\a\b".
      cut = full.find('\\', cut);
      const std::string folder = full.substr(0, cut);
      const std::string unix = paths_.ToUnix(folder);
      struct stat st;
      if (unix.empty()) return false;
      if (stat(unix.c_str(), &st) != 0) {
        // EEXIST is accepted in case the folder appeared since the stat.
        if (mkdir(unix.c_str(), 0777) != 0 && errno != EEXIST) return false;
      } else if (!S_ISDIR(st.st_mode)) {
        return false;
      }
      // A trailing backslash also ends the walk.
      if (cut == std::string::npos || cut + 1 >= full.size()) return true;
      ++cut;
    }
  }

  bool FlushDirectory(const std::string& path) override {
    const std::string unix = Unix(path);
    if (unix.empty()) return false;
    const int fd = open(unix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Syncing the folder makes its entries, such as a just-renamed file, reach the disk.
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
  }

  int64_t FreeDiskSpace(const std::string& path) override {
    const std::string unix = Unix(path);
    struct statvfs volume;
    if (unix.empty() || statvfs(unix.c_str(), &volume) != 0) return -1;
    // Blocks free for unprivileged users times the fragment size.
    return static_cast<int64_t>(volume.f_bavail) * static_cast<int64_t>(volume.f_frsize);
  }

  std::vector<FindData> FindFiles(const std::string& pattern) override {
    std::vector<FindData> found;
    const std::string full = WinePaths::Normalize(Utf8FromGbk(pattern), current_);
    const size_t cut = full.rfind('\\');
    // A pattern needs a backslash followed by a mask: "C:\dir\" lists nothing.
    if (full.empty() || cut == std::string::npos || cut + 1 == full.size()) return found;
    const std::string mask = full.substr(cut + 1);
    // A backslash at index 2 means the mask sits directly under "X:\", where "." and ".." are left
    // out.
    const bool driveRoot = cut == 2;
    const std::string folder = paths_.ToUnix(full.substr(0, cut + 1));
    if (folder.empty()) return found;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return found;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      const bool dots = name == "." || name == "..";
      if ((dots && driveRoot) || !MatchesMask(mask, name)) continue;
      const std::string entryPath = folder + "/" + name;
      struct stat st;
      // Links are followed. A dangling link falls back to the link's own stat.
      if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0 &&
          fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        continue;  // vanished while listed
      }
      FindData data;
      data.name = GbkFromUtf8(name);
      data.attributes = DosAttributesFromStat(entryPath, st);
      // Folders report size 0.
      data.size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
      found.push_back(std::move(data));
    }
    closedir(dir);
    return found;
  }

  std::string TempPath() override {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR, or /tmp, in Windows form, always ending in a backslash.
    std::string path = paths_.FromUnix((tmp != nullptr && *tmp != '\0') ? tmp : "/tmp");
    if (path.empty() || path.back() != '\\') path += '\\';
    return GbkFromUtf8(path);
  }

  std::string ExecutablePath() override {
    char buffer[4096];
    // readlink adds no terminator, so only the n bytes returned are used.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return GbkFromUtf8(paths_.FromUnix(std::string(buffer, n)));
  }

  std::string FullPath(const std::string& path) override {
    return GbkFromUtf8(WinePaths::Normalize(Utf8FromGbk(path), current_));
  }

  std::string CurrentDirectory() override {
    // current_ has no trailing backslash except at a root; the result always has one.
    return GbkFromUtf8(current_.back() == '\\' ? current_ : current_ + "\\");
  }

  bool SetCurrentDirectory(const std::string& path) override {
    const std::string full = WinePaths::Normalize(Utf8FromGbk(path), current_);
    struct stat st;
    const std::string unix = paths_.ToUnix(full);
    // Only an existing folder becomes current.
    if (unix.empty() || stat(unix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    current_ = full;
    return true;
  }

  std::string ToUnixPath(const std::string& windowsPath) override { return Unix(windowsPath); }

  std::string FromUnixPath(const std::string& unixPath) override {
    return GbkFromUtf8(paths_.FromUnix(unixPath));
  }

  // A file outside every drive but the root's comes back as "Z:\...": that
  // is a Linux file, named by its Linux path.
  std::string ShownPath(const std::string& path) override {
    const std::string unix = paths_.ToUnix(WinePaths::Normalize(Utf8FromGbk(path), current_));
    if (unix.empty()) return FullPath(path);
    const std::string windows = paths_.FromUnix(unix);
    if (windows.rfind("Z:\\", 0) != 0) return GbkFromUtf8(windows);
    std::string shown = windows.substr(2);
    for (char& c : shown)
      if (c == '\\') c = '/';
    return GbkFromUtf8(shown);
  }

  // --- Registry ---

  std::unique_ptr<RegistryKey> OpenRegistryKey(RegistryHive hive, const std::string& keyPath,
                                               RegistryView view) override {
    if (hive == RegistryHive::LocalMachine) {
      // Only the machine hive honours the 32- or 64-bit registry view.
      return machineHive_.OpenKey(keyPath, view);
    }
    // The current user's Software is one key for 32- and 64-bit programs alike.
    return userHive_.OpenKey(keyPath, RegistryView::Native);
  }

  // --- The machine as a whole ---

  std::string UnusableReason() override { return PrefixUnusableReason(prefix_); }
  RunClaim ClaimInstallerRun() override { return ClaimPrefixRun(prefix_); }

  // --- Processes ---

  std::vector<std::string> RunningProcessNames() override {
    std::vector<std::string> names;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return names;
    while (const dirent* entry = readdir(proc)) {
      if (!IsProcessFolderName(entry->d_name)) continue;
      const std::string base = std::string("/proc/") + entry->d_name;
      // A process that ends while listed gives empty reads and is skipped.
      const std::string cmdline = ReadWholeFile(base + "/cmdline");
      // cmdline separates arguments with NUL; the first is argv[0].
      const std::string first = cmdline.substr(0, cmdline.find('\0'));
      const std::string fromCommand = BaseNameAnySeparator(first);
      std::string comm = ReadWholeFile(base + "/comm");
      while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.pop_back();
      if (!fromCommand.empty()) names.push_back(GbkFromUtf8(fromCommand));
      // Both names are listed, so a process is found by its command's base name or by its kernel
      // name. Each is listed only once when they are equal.
      if (!comm.empty() && comm != fromCommand) names.push_back(GbkFromUtf8(comm));
    }
    closedir(proc);
    return names;
  }

  bool FileOpenInOtherProcess(const std::string& path) override {
    const std::string unix = Unix(path);
    struct stat file;
    if (unix.empty() || stat(unix.c_str(), &file) != 0) return false;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return false;
    // Skips this process, so its own descriptors never count.
    const std::string self = std::to_string(getpid());
    bool held = false;
    while (const dirent* entry = readdir(proc)) {
      if (!IsProcessFolderName(entry->d_name) || entry->d_name == self) continue;
      if (DescriptorsHoldFile(std::string("/proc/") + entry->d_name + "/fd", file)) {
        held = true;
        break;
      }
    }
    closedir(proc);
    return held;
  }

  uint32_t ProcessId() override { return static_cast<uint32_t>(getpid()); }

  bool ProcessRunning(uint32_t processId) override {
    if (processId == 0) return false;
    // "<pid> (<name>) <state> ...": the name may hold blanks and parentheses,
    // so the state is found after the last ")".
    const std::string stat = ReadWholeFile("/proc/" + std::to_string(processId) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    // A zombie or dead process counts as not running, as does a stat file that cannot be read.
    return state != 'Z' && state != 'X';
  }

  // --- Libraries, shell, trace, time, identity ---

  std::unique_ptr<DynamicLibrary> LoadLibrary(const std::string& path,
                                              std::string* error) override {
    const std::string unix = Unix(path);
    if (unix.empty()) return Fail(error, NotOnDrive()), nullptr;
    // RTLD_LOCAL keeps the library's symbols out of later symbol lookups.
    void* handle = dlopen(unix.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = dlerror();
      return Fail(error, GbkFromUtf8(reason != nullptr ? reason : "cannot load")), nullptr;
    }
    return std::make_unique<PosixLibrary>(handle);
  }

  bool ShellOpen(const std::string& path) override {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Without a desktop, nothing is spawned.
    if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
      return false;
    }
    const std::string unix = Unix(path);
    if (unix.empty()) return false;
    // The path goes to xdg-open as one argument, never through a shell.
    std::string program = "xdg-open";
    std::vector<char*> argv = {program.data(), const_cast<char*>(unix.c_str()), nullptr};
    pid_t pid = 0;
    // Success only means xdg-open started; its exit is not waited for.
    return posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) == 0;
  }

  bool SendTrace(const std::u16string& text) override { return SendTraceLine(text); }

  bool TraceViewerPresent() override { return TraceViewerListens(); }

  uint32_t TickCount() override {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds since an arbitrary start, wrapping every 2^32 ms like the Windows tick count.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000);
  }

  CalendarDay Today() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  }

  std::array<uint8_t, 16> NewGuid() override {
    std::array<uint8_t, 16> guid{};
    size_t done = 0;
    while (done < guid.size()) {
      const ssize_t n = getrandom(guid.data() + done, guid.size() - done, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // Version 4 in the high nibble of Data3 (little-endian, byte 7), RFC variant in byte 8.
    guid[7] = static_cast<uint8_t>((guid[7] & 0x0F) | 0x40);
    // Byte 8 gets its top bits set to 10.
    guid[8] = static_cast<uint8_t>((guid[8] & 0x3F) | 0x80);
    return guid;
  }

 private:
  // CopyFile, with or without waiting for the copy to reach the disk.
  bool Copy(const std::string& source, const std::string& target, bool failIfExists, bool flush,
            std::string* error) {
    const std::string from = Unix(source);
    const std::string to = Unix(target);
    if (from.empty() || to.empty()) return Fail(error, NotOnDrive());
    struct stat targetStat;
    // Checks on an existing target come first, so a refused copy writes nothing.
    if (stat(to.c_str(), &targetStat) == 0) {
      if (failIfExists) return Fail(error, OsReason(EEXIST));
      if (S_ISDIR(targetStat.st_mode)) return Fail(error, OsReason(EISDIR));
      if (!IsWritableMode(targetStat.st_mode)) return Fail(error, ReadOnlyDenied());
      if (shares_->IsOpen(to)) return Fail(error, SharingViolation());
    }
    auto input =
        OpenFile(source, FileAccess::Read, kShareReadWrite, FileDisposition::OpenExisting, error);
    if (input == nullptr) return false;
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Fail(error, OsReason(errno));
    struct stat sourceStat;
    fstat(in, &sourceStat);
    // The copy goes to a temporary file beside the target and replaces it by
    // rename, so a failed copy never leaves a half-written target behind.
    std::string temp = to + std::string(kCopyInProgressTag) + std::to_string(getpid()) + "-XXXXXX";
    // mkstemp replaces "XXXXXX" and creates the file exclusively with mode 0600.
    const int out = mkstemp(temp.data());
    if (out < 0) {
      const int cause = errno;
      close(in);
      return Fail(error, OsReason(cause));
    }
    bool ok = CopyBytes(in, out) && (!flush || fsync(out) == 0);
    int cause = ok ? 0 : errno;
    close(in);
    // The copy takes the source's permissions, including its read-only state.
    if (ok && fchmod(out, sourceStat.st_mode & 07777) != 0) {
      ok = false;
      cause = errno;
    }
    close(out);
    if (ok) {
      const uint32_t dosBits =
          ReadDosAttributes(from) & (kFileAttributeHidden | kFileAttributeSystem);
      const uint32_t readOnly =
          IsWritableMode(sourceStat.st_mode) ? 0u : uint32_t{kFileAttributeReadOnly};
      // Hidden and system are carried over. Passing read-only along keeps the mode just copied.
      if (dosBits != 0) WriteDosAttributes(temp, dosBits | readOnly);
      // With failIfExists, a target that appeared during the copy is not overwritten.
      ok = (failIfExists ? RenameNoReplace(temp, to) : rename(temp.c_str(), to.c_str())) == 0;
      if (!ok) cause = errno;
    }
    if (!ok) {
      // The temporary file is removed on any failure after its creation.
      unlink(temp.c_str());
      return Fail(error, OsReason(cause));
    }
    return true;
  }

  std::string Unix(const std::string& gbkPath) {
    // Each Windows path goes GBK to UTF-8, is normalized against current_, then mapped; empty when
    // it lies on no drive.
    return paths_.ToUnix(WinePaths::Normalize(Utf8FromGbk(gbkPath), current_));
  }

  std::string prefix_;
  WinePaths paths_;
  // Set from the process's folder at construction and changed only by SetCurrentDirectory.
  std::string current_;  // UTF-8 Windows path of the current folder
  std::shared_ptr<ShareTable> shares_;
  WineRegistryFile machineHive_;
  WineRegistryFile userHive_;
};

}  // namespace

std::unique_ptr<Machine> NewWineMachine(const std::string& prefixUnixPath) {
  return std::make_unique<WineMachine>(prefixUnixPath);
}

std::unique_ptr<Machine> NewDefaultMachine() {
  return NewWineMachine(DefaultWinePrefix());
}

std::string DefaultWinePrefix() {
  const char* prefix = std::getenv("WINEPREFIX");
  // WINEPREFIX wins when set and non-empty, else $HOME/.wine. An unset HOME gives "/.wine".
  if (prefix != nullptr && *prefix != '\0') return prefix;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.wine";
}

}  // namespace xxj
