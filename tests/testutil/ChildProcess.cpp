/*
 * Forks test children and ends them. The constructor's child runs an optional first step, reports
 * through a pipe and sleeps until the destructor kills and reaps it.
 */
#include "testutil/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace xxj::testing {

WaitingChild::WaitingChild(const std::function<void()>& first) {
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    if (first) first();
    if (write(ready[1], "r", 1) != 1) _exit(2);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  // The byte arrives only after first() returns; a child that exits early closes the write end,
  // and read returns 0.
  const bool started = pid_ > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (!started) throw std::runtime_error("the child process did not start");
}

WaitingChild::~WaitingChild() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

HoldingChild::HoldingChild(const char* unixPath)
    : WaitingChild([unixPath] {
        if (open(unixPath, O_RDONLY) < 0) _exit(3);
      }) {}

pid_t EndedProcessId() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  if (pid < 0 || waitpid(pid, nullptr, 0) != pid) throw std::runtime_error("fork failed");
  return pid;
}

}  // namespace xxj::testing
