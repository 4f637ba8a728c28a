// A save killed at any moment must leave the old library or the new one.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include "quota/SafeSaveFixture.h"
#include "support/services/Leftovers.h"

namespace xxj {
namespace {

using testing::ReadBytes;

// Killed savers take seconds: a suite of its own, labelled slow.
using KilledSave = testing::SafeSaveTest;

TEST_F(KilledSave, LeavesEitherTheOldOrTheNewLibrary) {
  BuildLibrary(5000);
  // Working copies of killed savers go to a folder the test removes.
  const std::string tempFolder = (prefix_.Path() / "tmp").string();
  std::filesystem::create_directories(tempFolder);
  // The child tells the parent through a pipe when its save begins.
  const auto saveInChild = [&](int& ready) -> pid_t {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      setenv("TMPDIR", tempFolder.c_str(), 1);
      try {
        TDekProject project(tap_, nullptr);
        ChangePrices(project, 1000);
        if (write(fds[1], "s", 1) != 1) _exit(3);
        project.Save();
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    close(fds[1]);
    char byte = 0;
    if (pid < 0 || read(fds[0], &byte, 1) != 1) {
      close(fds[0]);
      return -1;
    }
    ready = fds[0];
    return pid;
  };

  // The new content, and how long an uninterrupted save takes.
  int ready = -1;
  pid_t pid = saveInChild(ready);
  ASSERT_GT(pid, 0);
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(ready);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto saveTime = std::chrono::steady_clock::now() - start;
  const std::string saved = ReadBytes(tap_, kLibrary);
  ASSERT_NE(saved, original_);

  std::mt19937 random(20261211);
  const auto maxDelay = std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count();
  int oldSeen = 0;
  int newSeen = 0;
  for (int round = 0; round < 30; ++round) {
    RestoreOriginal();
    pid = saveInChild(ready);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, maxDelay)(random)));
    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(ready);

    const std::string now = ReadBytes(tap_, kLibrary);
    ASSERT_TRUE(now == original_ || now == saved)
        << "round " << round << ": a half-written library";
    (now == original_ ? oldSeen : newSeen)++;
    TDekProject check(tap_, nullptr);
    check.Open(kLibrary);
    EXPECT_EQ(check.GetTXXJs()->Count(), rows_);
  }
  std::cout << "killed saves: " << oldSeen << " left the old library, " << newSeen
            << " the new one (save takes " << maxDelay << " us)\n";
  // A later save starts over cleanly after a killed one.
  TDekProject project(tap_, nullptr);
  ChangePrices(project, 1);
  project.Save();
  EXPECT_FALSE(tap_.FileExists(PendingSavePath(tap_, kLibrary)));
}

}  // namespace
}  // namespace xxj
