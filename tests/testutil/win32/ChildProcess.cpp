/*
 * Starts a cmd.exe child that blocks reading a line from a pipe whose write end only the test
 * holds, and can have the child inherit an open handle to a file. It also produces the ID of a
 * process that has already ended. The destructor terminates the child, waits up to ten seconds,
 * and then closes its handles and the pipe's write end.
 */
#include "testutil/ChildProcess.h"

#include <windows.h>

#include <stdexcept>
#include <string>

#include "support/base/TextEncoding.h"

namespace xxj::testing {
namespace {

// A cmd.exe that waits for a line on a pipe nobody writes to.
PROCESS_INFORMATION StartWaiting(HANDLE input, bool inheritHandles) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // set /p reads standard input, and the write end is kept open and never written, so the read
  // does not return and the child keeps waiting.
  std::wstring command = L"cmd.exe /c set /p wait=";
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, inheritHandles, 0, nullptr,
                      nullptr, &startup, &process)) {
    throw std::runtime_error("the child process did not start");
  }
  return process;
}

}  // namespace

struct WaitingChild::Process {
  PROCESS_INFORMATION info{};
  HANDLE writeEnd = nullptr;
};

// The child inherits a handle to the file, opened here and closed here once
// the child runs, so only the child holds it.
WaitingChild::WaitingChild(const char* heldFile) : process_(std::make_unique<Process>()) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE held = nullptr;
  if (heldFile != nullptr) {
    const std::u16string path = Utf16FromUtf8(heldFile);
    held = CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_READ,
                       FILE_SHARE_READ, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE)
      throw std::runtime_error("cannot open " + std::string(heldFile));
  }
  HANDLE readEnd = nullptr;
  if (!CreatePipe(&readEnd, &process_->writeEnd, &inherit, 0))
    throw std::runtime_error("pipe failed");
  // The write end stays uninheritable, so the child gets only the read end and the file handle.
  SetHandleInformation(process_->writeEnd, HANDLE_FLAG_INHERIT, 0);
  process_->info = StartWaiting(readEnd, true);
  // The child has its own copies of the read end and the file handle by now, so the test's copies
  // can close.
  CloseHandle(readEnd);
  if (held != nullptr) CloseHandle(held);
}

WaitingChild::~WaitingChild() {
  TerminateProcess(process_->info.hProcess, 0);
  // The wait lets the process end before its handles are closed.
  WaitForSingleObject(process_->info.hProcess, 10000);
  CloseHandle(process_->info.hProcess);
  CloseHandle(process_->info.hThread);
  CloseHandle(process_->writeEnd);
}

uint32_t WaitingChild::Pid() const {
  return process_->info.dwProcessId;
}

uint32_t EndedProcessId() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  std::wstring command = L"cmd.exe /c exit 0";
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    throw std::runtime_error("the child process did not start");
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return process.dwProcessId;
}

}  // namespace xxj::testing
