#include "platform/LibraryImage.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/PosixLibrary.h"
#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

std::unique_ptr<DynamicLibrary> Fail(std::string* error, const std::string& reason) {
  if (error != nullptr) *error = GbkFromUtf8(reason);
  return nullptr;
}

// 0, or the error that stopped the writing.
int WriteWhole(int fd, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
  return 0;
}

}  // namespace

std::unique_ptr<DynamicLibrary> LoadLibraryImage(std::span<const unsigned char> image,
                                                 const std::string& name, std::string* error) {
  // An anonymous file in memory, gone with its last reference: nothing
  // reaches a disk or a temporary folder, even when the run is killed.
  const int fd = memfd_create(name.c_str(), MFD_CLOEXEC);
  if (fd < 0) return Fail(error, name + ": memfd_create: " + std::strerror(errno));
  if (const int cause = WriteWhole(fd, image); cause != 0) {
    close(fd);
    return Fail(error, name + ": " + std::strerror(cause));
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  // The loader holds its own mapping of the file.
  close(fd);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return Fail(error, reason != nullptr ? reason : name + ": cannot load");
  }
  return std::make_unique<PosixLibrary>(handle);
}

}  // namespace xxj
