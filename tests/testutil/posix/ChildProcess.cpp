/*
 * Starts a forked child that can hold a file open and then sleeps until killed, and produces the
 * ID of a process that has already ended. The constructor waits on a one-byte pipe, so it returns
 * only after the child has opened the file; the destructor kills and reaps the child.
 */
#include "testutil/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace xxj::testing {

struct WaitingChild::Process {
  pid_t pid = -1;
};

// The child opens the file in the forked copy of the test, so it makes only
// async-signal-safe calls there.
WaitingChild::WaitingChild(const char* heldFile) : process_(std::make_unique<Process>()) {
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    if (heldFile != nullptr && open(heldFile, O_RDONLY) < 0) _exit(3);
    if (write(ready[1], "r", 1) != 1) _exit(2);
    for (;;) pause();
  }
  process_->pid = pid;
  // The parent closes its own write end before reading, so a child that exits without writing
  // makes the read return 0 instead of blocking.
  close(ready[1]);
  char byte = 0;
  const bool started = pid > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (!started) throw std::runtime_error("the child process did not start");
}

WaitingChild::~WaitingChild() {
  if (process_->pid <= 0) return;
  kill(process_->pid, SIGKILL);
  waitpid(process_->pid, nullptr, 0);
}

uint32_t WaitingChild::Pid() const {
  return static_cast<uint32_t>(process_->pid);
}

uint32_t EndedProcessId() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  if (pid < 0 || waitpid(pid, nullptr, 0) != pid) throw std::runtime_error("fork failed");
  return static_cast<uint32_t>(pid);
}

}  // namespace xxj::testing
