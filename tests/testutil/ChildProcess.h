#pragma once
// Other processes of the user, for tests of what a program must notice about
// them: one that holds a file open, one that runs, one that has ended.

#include <sys/types.h>

#include <functional>

namespace xxj::testing {

// A child process that runs `first`, tells the parent it got that far, then
// waits until the object goes, which kills and collects it. `first` runs in
// the forked copy of the test, so it may only make async-signal-safe calls
// (open, for one).
class WaitingChild {
 public:
  explicit WaitingChild(const std::function<void()>& first = {});
  ~WaitingChild();
  WaitingChild(const WaitingChild&) = delete;
  WaitingChild& operator=(const WaitingChild&) = delete;

  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// A child that holds a file (a Unix path) open for reading.
class HoldingChild : public WaitingChild {
 public:
  explicit HoldingChild(const char* unixPath);
};

// The id of a process that ran and has ended (and was collected).
pid_t EndedProcessId();

}  // namespace xxj::testing
