/*
 * Runs the installer end to end against a demo machine. The DemoMachine constructor runs xxjdemo
 * to fill a Wine prefix inside its temporary folder, makes the tmp folder, builds the installer
 * with xxjpack and opens a Machine over the prefix. RunInstaller starts an InstallerProcess whose
 * environment points WINEPREFIX and TMPDIR at the demo's folders and sends standard output and
 * error to one file. It then waits for the process and, when it asked for a receipt, checks that
 * receipt. InstallerProcess owns the child's pid and the write end of its input pipe; its
 * destructor closes the pipe and kills a child that Wait has not collected.
 */
#include "installer/posix/InstallerHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "installer/posix/ReceiptChecks.h"
#include "platform/posix/WineMachine.h"
#include "testutil/TempFolder.h"
#include "testutil/ToolRun.h"

// The test's own environment, which RunEnvironment copies for the child.
extern char** environ;

namespace xxj::testing {

namespace fs = std::filesystem;

namespace {

// Windows folders of the demo's libraries; DriveC maps them into the prefix.
constexpr const char* kLibraryFolder =
    "C:\\Program Files (x86)\\Velmora\\Zenvo2016\\深圳\\定额库\\";
constexpr const char* kLegacyFolder = "C:\\Program Files (x86)\\Velmora\\Zenvo2006\\";

// The environment of the test with the prefix and the temporary folder of
// the run in place of the test's own, and the test's changes made.
std::vector<std::string> RunEnvironment(const fs::path& prefix, const fs::path& tmp,
                                        const std::vector<std::string>& changes) {
  // WINEPREFIX and TMPDIR are added after the test's changes, so a test cannot keep the parent's
  // values for these two.
  std::vector<std::string> set = changes;
  set.push_back("WINEPREFIX=" + prefix.string());
  set.push_back("TMPDIR=" + tmp.string());
  // A bare "NAME" has no '=', so substr keeps the whole text and it matches too: "WAYLAND_DISPLAY"
  // drops "WAYLAND_DISPLAY=wayland-0".
  const auto changed = [&set](const std::string& entry) {
    for (const std::string& change : set) {
      const std::string name = change.substr(0, change.find('='));
      if (entry.starts_with(name + "=")) return true;
    }
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (!changed(*e)) env.push_back(*e);
  // Only "NAME=value" entries are added back, so a bare name leaves the variable out entirely.
  for (const std::string& change : set)
    if (change.find('=') != std::string::npos) env.push_back(change);
  return env;
}

// Builds the null-terminated char* array that posix_spawn takes; the pointers stay valid only
// while texts lives unchanged.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

// ------------------------------------------------------------------ process

InstallerProcess::InstallerProcess(const fs::path& installer, const std::vector<std::string>& args,
                                   const fs::path& prefix, const fs::path& tmp,
                                   const fs::path& outputFile,
                                   const std::vector<std::string>& environment, bool holdInput)
    : outputFile_(outputFile) {
  std::vector<std::string> argv = {installer.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = RunEnvironment(prefix, tmp, environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeEnds[2] = {-1, -1};
  // O_CLOEXEC keeps the original pipe ends out of the child; the dup2 onto descriptor 0 still
  // survives the exec.
  if (holdInput) {
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
    input_ = pipeEnds[1];
  } else {
    // Without held input, standard input is /dev/null, so a prompt reads end of file at once.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // Standard error is copied from descriptor 1 after the file is opened, so both streams land
  // interleaved in one file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int rc = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, Pointers(argv).data(),
                             Pointers(env).data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the read end, so the child sees end of file once Answer closes the write
  // end.
  if (pipeEnds[0] >= 0) close(pipeEnds[0]);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
}

InstallerProcess::~InstallerProcess() {
  if (input_ >= 0) close(input_);
  if (pid_ > 0) Kill();
}

// Rereads the whole output file every 20 ms until the text appears or the deadline passes.
bool InstallerProcess::Printed(const std::string& text, int seconds) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (TempFolder::ReadFile(outputFile_).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void InstallerProcess::Answer(const std::string& text) {
  if (input_ < 0) return;
  const ssize_t written = write(input_, text.data(), text.size());
  (void)written;
  // Closing right after the write makes the answer the last thing the child can read.
  close(input_);
  input_ = -1;
}

InstallerResult InstallerProcess::Wait() {
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // A child ended by a signal reports -1; the receipt stays empty here and is filled in by
  // RunInstaller.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, TempFolder::ReadFile(outputFile_), {}};
}

std::optional<InstallerResult> InstallerProcess::Kill() {
  // Asked without collecting it, so that Wait still gets the exit status.
  siginfo_t ended{};
  // WNOHANG returns at once with si_pid 0 while the child runs; WNOWAIT leaves an ended child
  // uncollected so Wait can still read its status.
  if (waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      ended.si_pid != 0)
    return Wait();
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return std::nullopt;
}

// ------------------------------------------------------------------ demo machine

DemoMachine::DemoMachine(int materials)
    : prefix_(folder_.Path() / "prefix"),
      tmp_(folder_.Path() / "tmp"),
      installer_(folder_.Path() / "信息价导入") {
  const ToolResult demo =
      RunTool("xxjdemo",
              std::vector<std::string>{prefix_.string(), "--materials", std::to_string(materials)});
  // A failed xxjdemo throws, so the test stops before any installer is built.
  if (demo.exitCode != 0) throw std::runtime_error("xxjdemo failed: " + demo.output);
  fs::create_directories(tmp_);
  BuildInstaller(installer_);
  machine_ = NewWineMachine(prefix_.string());
}

fs::path DemoMachine::MonthlyPackage() const {
  return Packages() / "深圳市2026年9-10月信息价.xxj";
}

fs::path DemoMachine::SinglePricePackage() const {
  return Packages() / "深圳市2026年11月信息价.xxj";
}

fs::path DemoMachine::DriveC(const std::string& windowsPath) const {
  // Drops the first three characters, the drive part "C:\", so only C: paths fit:
  // "C:\ProgramData\xxjinstall\runs\" becomes prefix/drive_c/ProgramData/xxjinstall/runs/.
  std::string relative = windowsPath.substr(3);
  for (char& c : relative)
    if (c == '\\') c = '/';
  return prefix_ / "drive_c" / relative;
}

std::vector<fs::path> DemoMachine::DekLibraries() const {
  return {DriveC(std::string(kLibraryFolder) + "深圳市建筑工程消耗量定额(2016).Dek"),
          DriveC(std::string(kLibraryFolder) + "深圳市安装工程消耗量定额(2016).Dek")};
}

fs::path DemoMachine::LegacyDatabase() const {
  return DriveC(std::string(kLegacyFolder) + "定额库\\深圳市建筑工程消耗量定额2003.mdb");
}

fs::path DemoMachine::BillDatabase() const {
  return DriveC(std::string(kLegacyFolder) + "清单库\\深圳市工程量清单计价2003.mdb");
}

fs::path DemoMachine::PluginLog() const {
  return DriveC("C:\\Program Files (x86)\\Velmora\\Zenvo2013\\FunPlugins\\ImportXXJ.log");
}

void DemoMachine::BuildInstaller(const fs::path& target, std::vector<fs::path> packages) const {
  // An empty list means both packages, the monthly one first, which is the order the receipt
  // checks expect.
  if (packages.empty()) packages = {MonthlyPackage(), SinglePricePackage()};
  std::vector<std::string> args = {"installer", target.string(), "--ini",
                                   (Packages() / "2006ExeRegPath.ini").string()};
  for (const fs::path& p : packages) args.push_back(p.string());
  const ToolResult made = RunTool("xxjpack", args);
  if (made.exitCode != 0) throw std::runtime_error("xxjpack installer failed: " + made.output);
}

InstallerResult DemoMachine::Run(const std::vector<std::string>& args) const {
  return RunInstaller(installer_, args);
}

// Every run that imports or plans unattended writes its receipt, unless the
// test names the file itself: it must validate against the schema and say
// what the report says.
InstallerResult DemoMachine::RunInstaller(const fs::path& installer,
                                          const std::vector<std::string>& args,
                                          const std::vector<std::string>& environment) const {
  const auto given = [&args](const char* option) {
    return std::find(args.begin(), args.end(), option) != args.end();
  };
  std::vector<std::string> withReceipt = args;
  fs::path receipt;
  // A receipt is requested only for --yes or --dry-run runs, never with --undo or when the test
  // names its own --report-json.
  if ((given("--yes") || given("--dry-run")) && !given("--undo") && !given("--report-json")) {
    // A process-wide counter, so each run, from any DemoMachine, gets its own receipt file.
    static int receipts = 0;
    receipt = folder_.Path() / ("receipt-" + std::to_string(++receipts) + ".json");
    withReceipt.insert(withReceipt.end(), {"--report-json", receipt.string()});
  }
  InstallerProcess process(installer, withReceipt, prefix_, tmp_, folder_.Path() / "output.txt",
                           environment);
  InstallerResult result = process.Wait();
  // The receipt is checked only when the installer wrote one.
  if (!receipt.empty() && fs::exists(receipt)) {
    result.receipt = TempFolder::ReadFile(receipt);
    EXPECT_EQ(SchemaProblems(receipt), "") << result.receipt;
    // Parsing without exceptions turns malformed JSON into a test failure instead of an exception.
    const nlohmann::json parsed = nlohmann::json::parse(result.receipt, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << result.receipt;
    if (!parsed.is_discarded()) ExpectReceiptMatchesReport(parsed, result);
  }
  return result;
}

}  // namespace xxj::testing
