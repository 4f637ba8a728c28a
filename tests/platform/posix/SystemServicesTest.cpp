#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "platform/posix/TraceSocket.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "testutil/ChildProcess.h"
#include "testutil/TestPrefix.h"

extern char** environ;

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::TestPrefix;

// Sets (or with nullptr, removes) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old != nullptr) old_ = old;
    value != nullptr ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_.c_str(), old_->c_str(), 1) : unsetenv(name_.c_str()); }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(Processes, ListsCommandNamesSplitAtEitherSeparator) {
  TestPrefix prefix;
  // A program started from Windows code shows its Windows path as argv[0].
  std::string argv0 = "C:\\Velmora\\ZKPM2016\\LongApplicationName.exe";
  std::string seconds = "30";
  std::vector<char*> argv = {argv0.data(), seconds.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, argv.data(), environ), 0);
  std::vector<std::string> names;
  for (int attempt = 0; attempt < 200 && !Contains(names, "LongApplicationName.exe"); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // until exec has happened
    names = prefix.GetMachine().RunningProcessNames();
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(Contains(names, "LongApplicationName.exe"));
  EXPECT_TRUE(Contains(names, "test_platform"));
  EXPECT_FALSE(Contains(prefix.GetMachine().RunningProcessNames(), "LongApplicationName.exe"));
}

// The host application holds the libraries it shows open in its own
// process, where this machine's sharing rules do not reach.
TEST(Processes, SeesFilesOpenInOtherProcessesAndWhichProcessesRun) {
  TestPrefix prefix;
  Machine& machine = prefix.GetMachine();
  const std::string held = prefix.WriteFile("dek/held.Dek", "library").string();
  prefix.WriteFile("dek/other.Dek", "library");
  const auto ownHandle = machine.OpenFile("C:\\dek\\held.Dek", FileAccess::Read, kShareRead,
                                          FileDisposition::OpenExisting);
  ASSERT_TRUE(ownHandle);
  EXPECT_FALSE(machine.FileOpenInOtherProcess("C:\\dek\\held.Dek")) << "this process is no other";
  {
    testing::HoldingChild holder(held.c_str());
    EXPECT_TRUE(machine.FileOpenInOtherProcess("C:\\dek\\held.Dek"));
    EXPECT_TRUE(machine.FileOpenInOtherProcess("c:\\DEK\\HELD.dek"));
    EXPECT_FALSE(machine.FileOpenInOtherProcess("C:\\dek\\other.Dek"));
    EXPECT_FALSE(machine.FileOpenInOtherProcess("C:\\dek\\missing.Dek"));
    EXPECT_TRUE(machine.ProcessRunning(static_cast<uint32_t>(holder.Pid())));
  }
  EXPECT_FALSE(machine.FileOpenInOtherProcess("C:\\dek\\held.Dek")) << "the holder has ended";

  EXPECT_EQ(machine.ProcessId(), static_cast<uint32_t>(getpid()));
  EXPECT_TRUE(machine.ProcessRunning(machine.ProcessId()));
  EXPECT_FALSE(machine.ProcessRunning(static_cast<uint32_t>(testing::EndedProcessId())));
  EXPECT_FALSE(machine.ProcessRunning(0));
  // A process that has ended counts as gone before its parent collects it.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  bool gone = false;
  for (int attempt = 0; attempt < 500 && !gone; ++attempt) {
    gone = !machine.ProcessRunning(static_cast<uint32_t>(ended));
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(gone);
  EXPECT_EQ(waitpid(ended, nullptr, 0), ended);
}

TEST(Trace, LinesReachAListeningViewerAsUtf16) {
  TestPrefix prefix;
  TempFolder runtime;
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
  Machine& machine = prefix.GetMachine();
  EXPECT_FALSE(machine.TraceViewerPresent());
  EXPECT_FALSE(machine.SendTrace(u"lost"));
  {
    TraceListener viewer;
    EXPECT_THROW(TraceListener(), Exception);  // one viewer at a time
    EXPECT_TRUE(machine.TraceViewerPresent());
    const std::u16string line = Utf16FromUtf8("导入信息价: 102013");
    EXPECT_TRUE(machine.SendTrace(line));
    EXPECT_TRUE(machine.SendTrace(u""));
    EXPECT_EQ(viewer.Receive(1000), line);
    EXPECT_EQ(viewer.Receive(1000), u"");
    EXPECT_EQ(viewer.Receive(0), std::nullopt);
  }
  EXPECT_FALSE(fs::exists(runtime.Path() / "TTraceForm"));
  // A socket file left by a viewer that died is not a viewer, and a new one replaces it.
  {
    const std::string path = TraceSocketPath();
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }
  EXPECT_FALSE(machine.TraceViewerPresent());
  EXPECT_FALSE(machine.SendTrace(u"lost"));
  TraceListener replacement;
  EXPECT_TRUE(machine.SendTrace(u"again"));
  EXPECT_EQ(replacement.Receive(1000), u"again");
}

// Lines a run sends as fast as it can: far more than the viewer's socket
// holds at once.
TEST(Trace, AListeningViewerGetsEveryLineInOrder) {
  TempFolder runtime;
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
  constexpr int kLines = 10000;
  std::vector<std::u16string> received;
  {
    TraceListener viewer;
    std::thread reading([&] {
      while (received.size() < kLines) {
        std::optional<std::u16string> line = viewer.Receive(10000);
        if (!line) break;
        received.push_back(std::move(*line));
      }
    });
    int sent = 0;
    for (int i = 0; i < kLines; ++i)
      sent += SendTraceLine(Utf16FromUtf8("line " + std::to_string(i)));
    reading.join();
    EXPECT_EQ(sent, kLines);
  }
  ASSERT_EQ(received.size(), size_t{kLines});
  for (int i = 0; i < kLines; ++i)
    ASSERT_EQ(Utf8FromUtf16(received[i]), "line " + std::to_string(i)) << "line " << i;
  // Without a viewer the same lines go nowhere and leave nothing behind.
  for (int i = 0; i < kLines; ++i) ASSERT_FALSE(SendTraceLine(u"nobody"));
  EXPECT_TRUE(fs::is_empty(runtime.Path()));
}

// A viewer that stops reading holds the run up once, for a bounded time;
// then its lines are lost, and a new viewer gets them again.
TEST(Trace, AViewerThatStopsReadingDoesNotHoldTheRun) {
  TempFolder runtime;
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
  constexpr int kLines = 200;
  std::vector<bool> sent(kLines);
  std::optional<TraceListener> stuck(std::in_place);
  std::promise<void> done;
  std::thread sending([&] {
    for (int i = 0; i < kLines; ++i) sent[i] = SendTraceLine(Utf16FromUtf8(std::to_string(i)));
    done.set_value();
  });
  if (done.get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "the sender still waits for a viewer that reads nothing";
    stuck.reset();  // lets a sender that would wait for ever go
  }
  sending.join();
  ASSERT_TRUE(stuck);
  // What fitted was delivered, in order; after that, nothing waited.
  const auto firstLost = std::find(sent.begin(), sent.end(), false);
  EXPECT_NE(firstLost, sent.begin());
  EXPECT_NE(firstLost, sent.end());
  EXPECT_EQ(std::find(firstLost, sent.end(), true), sent.end());
  for (int i = 0; i < firstLost - sent.begin(); ++i)
    EXPECT_EQ(stuck->Receive(0), Utf16FromUtf8(std::to_string(i)));
  EXPECT_EQ(stuck->Receive(0), std::nullopt);
  stuck.reset();
  TraceListener next;
  EXPECT_TRUE(SendTraceLine(u"again"));
  EXPECT_EQ(next.Receive(1000), u"again");
}

TEST(ShellOpen, StartsXdgOpenWithThePathAsOneArgument) {
  TestPrefix prefix;
  Machine& machine = prefix.GetMachine();
  prefix.WriteFile("Program Files/temp.txt", "report");
  {
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_FALSE(machine.ShellOpen("C:\\Program Files\\temp.txt"));
  }
  // A stand-in xdg-open that records its arguments.
  TempFolder bin;
  const fs::path record = bin.Path() / "args";
  bin.WriteFile("xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                record.string() + ".tmp\"\nmv \"" + record.string() + ".tmp\" \"" +
                                record.string() + "\"\n");
  fs::permissions(bin.Path() / "xdg-open", fs::perms::owner_all);
  ScopedEnv display("DISPLAY", ":0");
  ScopedEnv path("PATH", (bin.Path().string() + ":/usr/bin:/bin").c_str());
  prefix.WriteFile("Program Files/$(touch x); a.txt", "");
  ASSERT_TRUE(machine.ShellOpen("C:\\program files\\$(touch x); a.txt"));
  for (int attempt = 0; attempt < 500 && !fs::exists(record); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(TempFolder::ReadFile(record),
            (prefix.Path() / "dosdevices/c:/Program Files/$(touch x); a.txt").string() + "\n");
  EXPECT_FALSE(fs::exists(bin.Path() / "x"));
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace
}  // namespace xxj
