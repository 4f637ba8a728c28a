// A save ended at any moment, as Windows ends a process, must leave the old
// library or the new one. The saves are another program's: a test on
// Windows cannot fork one of its own.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <thread>

#include "quota/SafeSaveFixture.h"
#include "support/services/Leftovers.h"
#include "testutil/Environment.h"
#include "testutil/ToolRun.h"

namespace xxj {
namespace {

using testing::ReadBytes;

constexpr double kAmount = 1000;

// The saver, started with its output on a pipe; it is ready once it has
// written its byte there, which it does as its save begins.
class Saver {
 public:
  explicit Saver(const std::string& library) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command = L"\"" + testing::ToolPath("xxjlibrarysaver").wstring() + L"\" " +
                           std::wstring(library.begin(), library.end()) + L" " +
                           std::to_wstring(kAmount);
    started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &startup, &process_) != 0;
    CloseHandle(writeEnd);
    char byte = 0;
    DWORD read = 0;
    ready_ = started_ && ReadFile(readEnd, &byte, 1, &read, nullptr) && read == 1;
    CloseHandle(readEnd);
  }
  ~Saver() {
    if (!started_) return;
    Kill();
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;

  bool Ready() const { return ready_; }
  void Kill() {
    TerminateProcess(process_.hProcess, 9);
    WaitForSingleObject(process_.hProcess, INFINITE);
  }
  // The exit code once it has ended on its own.
  DWORD Finish() {
    WaitForSingleObject(process_.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
  bool ready_ = false;
};

// Working copies of ended savers go to a folder of the test, which it removes.
class KilledSave : public testing::SafeSaveTest {
 protected:
  KilledSave() {
    std::filesystem::create_directories(temp_);
    for (const char* name : {"TMP", "TEMP"}) {
      const char* value = std::getenv(name);
      old_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      testing::SetEnvironment(name, temp_.string());
    }
  }
  ~KilledSave() override {
    for (const auto& [name, value] : old_)
      value ? testing::SetEnvironment(name, *value) : testing::UnsetEnvironment(name);
  }

  const std::filesystem::path temp_ = prefix_.Path() / "tmp";
  std::vector<std::pair<std::string, std::optional<std::string>>> old_;
};

TEST_F(KilledSave, LeavesEitherTheOldOrTheNewLibrary) {
  BuildLibrary(5000);
  // The new content, and how long an uninterrupted save takes.
  std::chrono::steady_clock::duration saveTime;
  {
    Saver saver(kLibrary);
    ASSERT_TRUE(saver.Ready());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(saver.Finish(), 0u);
    saveTime = std::chrono::steady_clock::now() - start;
  }
  const std::string saved = ReadBytes(tap_, kLibrary);
  ASSERT_NE(saved, original_);

  std::mt19937 random(20261213);
  const auto maxDelay = std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count();
  int oldSeen = 0;
  int newSeen = 0;
  for (int round = 0; round < 30; ++round) {
    RestoreOriginal();
    {
      Saver saver(kLibrary);
      ASSERT_TRUE(saver.Ready()) << "round " << round;
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, maxDelay)(random)));
      saver.Kill();
    }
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
