/*
 * Decides whether a graphical desktop can be used. DesktopAvailable only checks that DISPLAY or
 * WAYLAND_DISPLAY is set. DesktopUnreachableReason actually connects: first to the Wayland
 * compositor's Unix socket, then to the X server through libxcb loaded at run time. It returns an
 * empty reason when either one answers, or when QT_QPA_PLATFORM names a platform that is neither.
 * Otherwise it returns a GBK message naming the display variables that were set.
 */
#include "platform/DesktopSession.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

// Unset and empty variables both come back as "", so callers only test empty().
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool UnixSocketAnswers(const std::string& path) {
  sockaddr_un address{};
  // sun_path must hold the path and a terminating zero. The zeroed address{} supplies that zero,
  // so memcpy copies only the characters. A path too long counts as not answering.
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Only whether connect succeeds matters: nothing is sent, and the socket is closed at once.
  const bool answered = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answered;
}

// The compositor's socket: WAYLAND_DISPLAY itself when it is a path, else a
// name in XDG_RUNTIME_DIR.
bool WaylandAnswers(const std::string& display) {
  if (display.empty()) return false;
  if (display.front() == '/') return UnixSocketAnswers(display);
  const std::string runtime = Environment("XDG_RUNTIME_DIR");
  // Example: WAYLAND_DISPLAY=wayland-0 with XDG_RUNTIME_DIR=/run/user/1000 probes
  // /run/user/1000/wayland-0. Without a runtime folder, a relative name cannot be located.
  return !runtime.empty() && UnixSocketAnswers(runtime + "/" + display);
}

// Connects as the toolkit will, through the X client library it loads
// itself, so that authorisation and remote displays count as they do there.
bool XServerAnswers(const std::string& display) {
  if (display.empty()) return false;
  void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  // Without the library, the X server counts as not answering.
  if (xcb == nullptr) return false;
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
  const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
  const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
  bool answered = false;
  if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
    void* connection = connect(display.c_str(), nullptr);
    // A failed connection shows through xcb_connection_has_error rather than only a null result,
    // so both are checked.
    answered = connection != nullptr && hasError(connection) == 0;
    if (connection != nullptr) disconnect(connection);
  }
  // Unloaded only after disconnecting, since the three function pointers point into the library.
  dlclose(xcb);
  return answered;
}

}  // namespace

bool DesktopAvailable() {
  // Presence alone, with no connection attempted.
  return !Environment("DISPLAY").empty() || !Environment("WAYLAND_DISPLAY").empty();
}

std::string DesktopUnreachableReason() {
  const std::string platform = Environment("QT_QPA_PLATFORM");
  // A platform such as "offscreen" needs no display, so the probing is skipped and no reason is
  // given.
  if (!platform.empty() && !platform.starts_with("xcb") && !platform.starts_with("wayland"))
    return {};
  const std::string wayland = Environment("WAYLAND_DISPLAY");
  const std::string x = Environment("DISPLAY");
  // X is tried only when Wayland does not answer.
  if (WaylandAnswers(wayland) || XServerAnswers(x)) return {};
  std::string named;
  if (!wayland.empty()) named += "WAYLAND_DISPLAY=" + wayland;
  // Example: both set gives "WAYLAND_DISPLAY=wayland-0 DISPLAY=:0". A single variable gets no
  // leading blank.
  if (!x.empty()) named += (named.empty() ? "" : " ") + std::string("DISPLAY=") + x;
  // The variable values come from the environment as UTF-8 and are converted to GBK to sit between
  // the fixed GBK parts.
  return Gbk("无法连接桌面显示（") + GbkFromUtf8(named) + Gbk("），改用终端界面");
}

}  // namespace xxj
