#include "platform/posix/TraceSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "support/base/Errors.h"
#include "support/base/LittleEndian.h"

namespace xxj {
namespace {

// The socket's address; false when its path is too long for one.
bool MakeAddress(const std::string& path, sockaddr_un& address, socklen_t& length) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

bool SomeoneListens(const sockaddr_un& address, socklen_t length) {
  const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  const bool listening = connect(probe, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  close(probe);
  return listening;
}

}  // namespace

std::string TraceSocketPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string folder = (runtime != nullptr && *runtime != '\0') ? runtime : "/tmp";
  return folder + "/TTraceForm";
}

bool TraceViewerListens() {
  sockaddr_un address;
  socklen_t length = 0;
  return MakeAddress(TraceSocketPath(), address, length) && SomeoneListens(address, length);
}

namespace {

// How long one line waits for room in a viewer's socket. A viewer that
// reads nothing for that long is taken for stuck: the run stops waiting for
// it and its lines are lost, so a run never hangs on its viewer.
constexpr int kViewerPatienceMs = 2000;

// The run's one connection to the viewer. Lines go through a socket
// connected to the viewer's, so that a full viewer makes the sender wait
// for room instead of dropping the line, and lines of all threads go out
// one at a time, in order.
struct ViewerConnection {
  std::mutex mutex;
  int fd = -1;
  // The viewer's socket file as connected, and the one of a viewer given
  // up on: no line waits for that viewer again; a new viewer has a new file.
  struct stat connected {};
  std::optional<struct stat> stuck;

  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
  }

  // The same file: a new viewer's may reuse the inode number, not its time
  // of creation too.
  static bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
  }

  bool StuckViewerListens(const std::string& path) const {
    struct stat file;
    return stuck && stat(path.c_str(), &file) == 0 && SameFile(file, *stuck);
  }

  bool Connect() {
    sockaddr_un address;
    socklen_t length = 0;
    const std::string path = TraceSocketPath();
    if (!MakeAddress(path, address, length) || StuckViewerListens(path)) return false;
    fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        stat(path.c_str(), &connected) != 0) {
      Close();
      return false;
    }
    return true;
  }

  void GiveUp() {
    stuck = connected;
    Close();
  }
};

ViewerConnection& Viewer() {
  static ViewerConnection* const viewer = new ViewerConnection;  // lines may come at exit
  return *viewer;
}

}  // namespace

bool SendTraceLine(std::u16string_view line) {
  std::string bytes;
  for (const char16_t unit : line) AppendLE(bytes, unit);
  ViewerConnection& viewer = Viewer();
  const std::lock_guard<std::mutex> lock(viewer.mutex);
  // A viewer that ended since the last line refuses it; a new one may listen.
  for (bool reconnected = false;; reconnected = true) {
    if (viewer.fd < 0 && !viewer.Connect()) return false;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kViewerPatienceMs);
    for (;;) {
      if (send(viewer.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
        return true;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        viewer.GiveUp();
        return false;
      }
      pollfd room{viewer.fd, POLLOUT, 0};
      poll(&room, 1, static_cast<int>(left.count()) + 1);
    }
    viewer.Close();
    if (reconnected) return false;
  }
}

TraceListener::TraceListener() : path_(TraceSocketPath()) {
  sockaddr_un address;
  socklen_t length = 0;
  if (!MakeAddress(path_, address, length)) {
    throw Exception("The trace socket path is too long: " + path_);
  }
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw Exception("Cannot create the trace socket: " + std::string(strerror(errno)));
  const auto* raw = reinterpret_cast<const sockaddr*>(&address);
  if (bind(fd_, raw, length) == 0) return;
  if (errno == EADDRINUSE) {
    if (SomeoneListens(address, length)) {
      close(fd_);
      throw Exception("Another trace viewer already listens on " + path_);
    }
    unlink(path_.c_str());  // left by a viewer that ended
    if (bind(fd_, raw, length) == 0) return;
  }
  const std::string reason = strerror(errno);
  close(fd_);
  throw Exception("Cannot listen on " + path_ + ": " + reason);
}

TraceListener::~TraceListener() {
  close(fd_);
  unlink(path_.c_str());
}

std::optional<std::u16string> TraceListener::Receive(int timeoutMs) {
  pollfd waiting{fd_, POLLIN, 0};
  if (poll(&waiting, 1, timeoutMs) <= 0) return std::nullopt;
  // Peek first so a line of any length arrives whole.
  const ssize_t size = recv(fd_, nullptr, 0, MSG_PEEK | MSG_TRUNC);
  if (size < 0) return std::nullopt;
  std::vector<char> bytes(static_cast<size_t>(size) + 1);
  const ssize_t n = recv(fd_, bytes.data(), bytes.size(), 0);
  if (n < 0) return std::nullopt;
  std::u16string line;
  for (ssize_t i = 0; i + 1 < n; i += 2) line += LoadLE<char16_t>(bytes.data() + i);
  return line;
}

}  // namespace xxj
