#pragma once
// End-to-end runs of the installer: a demo machine made by xxjdemo, an
// installer made from its packages by xxjpack, and the installer run as a
// child process against the machine's Wine prefix, the way a user runs it.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installer/InstallerChecks.h"
#include "platform/Machine.h"
#include "testutil/TempFolder.h"

namespace xxj::testing {

// The installer as a child process: standard input empty, output captured.
class InstallerProcess {
 public:
  // environment changes the test's own: "NAME=value" sets, "NAME" removes.
  // With holdInput its standard input is a pipe the test answers through.
  InstallerProcess(const std::filesystem::path& installer, const std::vector<std::string>& args,
                   const std::filesystem::path& prefix, const std::filesystem::path& tmp,
                   const std::filesystem::path& outputFile,
                   const std::vector<std::string>& environment = {}, bool holdInput = false);
  ~InstallerProcess();
  InstallerProcess(const InstallerProcess&) = delete;
  InstallerProcess& operator=(const InstallerProcess&) = delete;

  // Waits for the end and collects what it printed.
  InstallerResult Wait();
  // Kills it at once (SIGKILL) and waits for it: nothing when it was still
  // running, its result when it had ended by itself.
  std::optional<InstallerResult> Kill();

  // Whether what it printed came to hold text within the time given.
  bool Printed(const std::string& text, int seconds) const;
  // Writes text to its standard input (held) and closes it.
  void Answer(const std::string& text);

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::filesystem::path outputFile_;
};

class DemoMachine {
 public:
  // Runs xxjdemo with that many materials in a fresh folder; the installer
  // carries the monthly package first, then the single-price one.
  explicit DemoMachine(int materials);

  const std::filesystem::path& Prefix() const { return prefix_; }
  // TMPDIR of the installer runs: where their temporary folder goes.
  const std::filesystem::path& Tmp() const { return tmp_; }
  const std::filesystem::path& Installer() const { return installer_; }
  std::filesystem::path Packages() const { return prefix_ / "packages"; }
  std::filesystem::path MonthlyPackage() const;
  std::filesystem::path SinglePricePackage() const;

  // Unix paths of the libraries.
  std::filesystem::path DriveC(const std::string& windowsPath) const;
  std::vector<std::filesystem::path> DekLibraries() const;
  std::filesystem::path LegacyDatabase() const;
  std::filesystem::path BillDatabase() const;
  std::filesystem::path PluginLog() const;

  // Makes an installer at target from the packages given (default: both)
  // with xxjpack installer; fails the test when xxjpack fails.
  void BuildInstaller(const std::filesystem::path& target,
                      std::vector<std::filesystem::path> packages = {}) const;

  InstallerResult Run(const std::vector<std::string>& args = {"--console", "--yes"}) const;
  InstallerResult RunInstaller(const std::filesystem::path& installer,
                               const std::vector<std::string>& args,
                               const std::vector<std::string>& environment = {}) const;

  // The machine over the prefix, to read libraries as the system does.
  Machine& GetMachine() { return *machine_; }

 private:
  TempFolder folder_;
  std::filesystem::path prefix_, tmp_, installer_;
  std::unique_ptr<Machine> machine_;
};

}  // namespace xxj::testing
