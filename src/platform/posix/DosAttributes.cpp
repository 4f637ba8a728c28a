/*
 * Maps DOS attributes onto a Unix file. Read-only is the absence of every write bit. Hidden and
 * system are hex text such as "0x..." in the user.DOSATTRIB extended attribute. Directory or
 * archive follows from the file type, and reparse point from the path being a symlink. Writing
 * changes the mode bits first, then sets or removes the extended attribute.
 */
#include "platform/posix/DosAttributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/Machine.h"

namespace xxj {
namespace {

constexpr const char* kDosAttribName = "user.DOSATTRIB";
// Only these two bits are stored in or read from the extended attribute; any other bits found
// there are dropped.
constexpr uint32_t kXattrMask = kFileAttributeHidden | kFileAttributeSystem;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// The process umask, read once: umask(2) can only be read by setting it.
mode_t StartUmask() {
  // umask(0) returns the old mask, which is restored at once; the static keeps the value for later
  // calls.
  static const mode_t mask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return mask;
}

uint32_t ReadXattrBits(const std::string& unixPath) {
  char buffer[64];
  // One byte is kept free for the terminator. A missing attribute or unsupported file system gives
  // -1, which the next test turns into 0.
  const ssize_t size = getxattr(unixPath.c_str(), kDosAttribName, buffer, sizeof buffer - 1);
  if (size <= 2) return 0;
  buffer[size] = '\0';
  // Only text starting with "0x" or "0X" is accepted; anything else reads as no attributes.
  if (buffer[0] != '0' || (buffer[1] != 'x' && buffer[1] != 'X')) return 0;
  return static_cast<uint32_t>(std::strtoul(buffer + 2, nullptr, 16)) & kXattrMask;
}

bool IgnorableXattrError(int error) {
  // No extended attributes on the file system, no such attribute, or not permitted: callers treat
  // all three as success.
  return error == ENOTSUP || error == ENODATA || error == EPERM;
}

}  // namespace

uint32_t DosAttributesFromStat(const std::string& unixPath, const struct stat& st) {
  uint32_t attributes = ReadXattrBits(unixPath);
  // Read-only only when no one (owner, group or others) has a write bit.
  if ((st.st_mode & kWriteBits) == 0) attributes |= kFileAttributeReadOnly;
  attributes |= S_ISDIR(st.st_mode) ? kFileAttributeDirectory : kFileAttributeArchive;
  struct stat link;
  // st follows links, so lstat on the path itself is what tells a symlink.
  if (lstat(unixPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
    attributes |= kFileAttributeReparsePoint;
  return attributes;
}

uint32_t ReadDosAttributes(const std::string& unixPath) {
  struct stat st;
  if (stat(unixPath.c_str(), &st) != 0) return kInvalidFileAttributes;
  return DosAttributesFromStat(unixPath, st);
}

bool WriteDosAttributes(const std::string& unixPath, uint32_t attributes) {
  struct stat st;
  if (stat(unixPath.c_str(), &st) != 0) return false;
  // Read-only means nothing for a folder in the prefix, as for Windows programs.
  if (!S_ISDIR(st.st_mode)) {
    // 07777 keeps the permission and setuid/setgid/sticky bits and drops the file type.
    mode_t mode = st.st_mode & 07777;
    if (attributes & kFileAttributeReadOnly) {
      mode &= ~kWriteBits;
    } else if ((mode & kWriteBits) == 0) {
      // Each read bit shifted right one becomes the matching write bit, limited by the umask.
      // Example: mode 0444 with umask 022 gives 0222 & ~022 = 0200, so the mode becomes 0644.
      mode |= ((mode & (S_IRUSR | S_IRGRP | S_IROTH)) >> 1) & ~StartUmask();
      // When the umask removes every write bit, the owner still gets one, so the file really stops
      // being read-only.
      if ((mode & kWriteBits) == 0) mode |= S_IWUSR;
    }
    // chmod is skipped when the mode is unchanged.
    if (mode != (st.st_mode & 07777) && chmod(unixPath.c_str(), mode) != 0) return false;
  }
  const uint32_t bits = attributes & kXattrMask;
  if (bits != 0) {
    char text[16];
    const int length = std::snprintf(text, sizeof text, "0x%x", bits);
    if (setxattr(unixPath.c_str(), kDosAttribName, text, length, 0) != 0 &&
        !IgnorableXattrError(errno)) {
      return false;
    }
  } else if (removexattr(unixPath.c_str(), kDosAttribName) != 0 && !IgnorableXattrError(errno)) {
    return false;
  }
  return true;
}

}  // namespace xxj
