#pragma once
// Other processes of the user, for tests of what a program must notice about
// them: one that holds a file open, one that runs, one that has ended.

#include <cstdint>
#include <memory>

namespace xxj::testing {

// A child process that runs until the object goes, which ends and collects
// it; given a file (an OS path, UTF-8), it holds that file open for reading
// all the while. The constructor returns once the child holds the file.
class WaitingChild {
 public:
  explicit WaitingChild(const char* heldFile = nullptr);
  ~WaitingChild();
  WaitingChild(const WaitingChild&) = delete;
  WaitingChild& operator=(const WaitingChild&) = delete;

  uint32_t Pid() const;

 private:
  struct Process;
  std::unique_ptr<Process> process_;
};

// A child that holds a file open for reading.
class HoldingChild : public WaitingChild {
 public:
  explicit HoldingChild(const char* osPath) : WaitingChild(osPath) {}
};

// The id of a process that ran and has ended (and was collected).
uint32_t EndedProcessId();

}  // namespace xxj::testing
