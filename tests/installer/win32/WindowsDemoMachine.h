#pragma once
// Whole runs of the Windows installer: the demo machine's three
// installations written into the Windows the test runs in (product keys
// through the registry API, folders on drive C:), an installer made from its
// packages by the Windows xxjpack, and the installer run as a child process
// the way a user runs it. What the demo machine added is gone when it goes.

#include <filesystem>
#include <string>
#include <vector>

#include "installer/InstallerChecks.h"
#include "platform/Machine.h"
#include "testutil/TempFolder.h"
#include "testutil/TestPrefix.h"

namespace xxj::testing {

// Runs a program with each argument (UTF-8) passed as one word, standard
// input empty, standard output and error together into a pipe, and the
// temporary folder of Windows (TMP, TEMP) set to tmp.
InstallerResult RunProgram(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           const std::filesystem::path& tmp);

class WindowsDemoMachine {
 public:
  // The installations with that many materials, the packages, and the
  // installer made from them with the Windows stub.
  explicit WindowsDemoMachine(int materials);
  WindowsDemoMachine(const WindowsDemoMachine&) = delete;
  WindowsDemoMachine& operator=(const WindowsDemoMachine&) = delete;

  Machine& GetMachine() { return prefix_.GetMachine(); }

  // Files of the machine, by their machine paths (GBK).
  std::string MonthlyPackage() const { return packages_[0]; }
  std::string SinglePricePackage() const { return packages_[1]; }
  std::string IniText() const { return packages_[2]; }
  std::vector<std::string> DekLibraries() const;
  std::string LegacyDatabase() const;
  std::string BillDatabase() const;
  std::string PluginLog() const;
  // The file a machine path names, for the test's own reading.
  std::filesystem::path Native(const std::string& machinePath);

  const std::filesystem::path& Installer() const { return installer_; }
  // The temporary folder of the installer runs.
  const std::filesystem::path& Tmp() const { return tmp_; }

  InstallerResult Run(const std::vector<std::string>& args = {"--console", "--yes"}) const;

 private:
  TestPrefix prefix_;
  TempFolder folder_;
  std::filesystem::path tmp_, installer_;
  std::vector<std::string> packages_;
  // The folders of drive C: the installations and the runs write below,
  // removed when the demo machine goes, also when making it failed (the
  // prefix removes only what is new at drive C:'s top).
  class AddedFolders {
   public:
    AddedFolders();
    ~AddedFolders();
    AddedFolders(const AddedFolders&) = delete;
    AddedFolders& operator=(const AddedFolders&) = delete;

   private:
    std::vector<std::filesystem::path> folders_;
  };
  AddedFolders addedFolders_;
};

}  // namespace xxj::testing
