#pragma once
// A trace viewer for benchmarks: binds the trace socket in a folder of its
// own (the child gets it as XDG_RUNTIME_DIR) and keeps every trace line with
// the time the kernel received it, so the phases of a child process's run can
// be told from the outside without changing the child.

#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/base/LittleEndian.h"
#include "support/base/TextEncoding.h"

namespace xxj::bench {

struct TracedLine {
  double at = 0;  // CLOCK_REALTIME seconds of arrival
  std::string utf8;
};

inline double RealtimeSeconds() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class TraceRecorder {
 public:
  // folder must exist; the socket "TTraceForm" is made in it.
  explicit TraceRecorder(const std::string& folder) : path_(folder + "/TTraceForm") {
    unlink(path_.c_str());
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    const int on = 1;
    const int buffer = 8 << 20;  // a run's lines fit even when this thread is not scheduled
    setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      return;
    bound_ = true;
    reader_ = std::thread([this] { ReadAll(); });
  }

  ~TraceRecorder() {
    if (reader_.joinable()) {
      shutdown(fd_, SHUT_RDWR);
      reader_.join();
    }
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
  }

  bool Bound() const { return bound_; }

  // The lines received so far, and forgets them.
  std::vector<TracedLine> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  void ReadAll() {
    std::vector<char> bytes(1 << 16);
    char control[CMSG_SPACE(sizeof(timespec))];
    for (;;) {
      iovec io{bytes.data(), bytes.size()};
      msghdr message{};
      message.msg_iov = &io;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t got = recvmsg(fd_, &message, 0);
      if (got <= 0) return;
      TracedLine line;
      line.at = RealtimeSeconds();
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
          timespec stamp{};
          std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
          line.at = static_cast<double>(stamp.tv_sec) + static_cast<double>(stamp.tv_nsec) * 1e-9;
        }
      }
      std::u16string units;
      for (ssize_t i = 0; i + 1 < got; i += 2) units += LoadLE<char16_t>(bytes.data() + i);
      line.utf8 = Utf8FromUtf16(units);
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(std::move(line));
    }
  }

  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<TracedLine> lines_;
};

}  // namespace xxj::bench
