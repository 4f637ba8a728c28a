#pragma once
// A throw-away Wine prefix for one test: dosdevices/c: -> ../drive_c and
// z: -> /, registry files written in the prefix's own text format, and a
// machine over it that the test hands to the code it tests.
//
// On Windows it is the machine itself: drive C: and the registry written
// through the Windows API, and what the test added to either removed when it
// ends. Such tests run one at a time, in a throw-away Wine prefix.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Machine.h"
#include "platform/WineRegistryWriter.h"
#include "testutil/TempFolder.h"

namespace xxj::testing {

// Registry values as the prefix's registry files hold them.
using RegistryEntry = WineRegistryValue;

class TestPrefix {
 public:
  TestPrefix();
  ~TestPrefix();
  TestPrefix(const TestPrefix&) = delete;
  TestPrefix& operator=(const TestPrefix&) = delete;

  // A folder of the test's own (the prefix folder on Linux).
  const std::filesystem::path& Path() const { return folder_.Path(); }
  std::filesystem::path DriveC() const;
  // The Linux folder of the Wine prefix whose drive C: the test writes: the
  // test's own folder on Linux; under Wine the prefix Windows runs in.
  std::string WinePrefixFolder() const;
  Machine& GetMachine() { return *machine_; }

  // HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER; arch "win64" or "win32".
  void WriteSystemReg(const std::vector<RegistryEntry>& entries, const std::string& arch = "win64");
  void WriteUserReg(const std::vector<RegistryEntry>& entries, const std::string& arch = "win64");
  // A file under drive_c; relative is a UTF-8 Unix path ("xxjInstal/a.txt").
  std::filesystem::path WriteFile(const std::string& relative, const std::string& bytes);

 private:
  TempFolder folder_;
  // What the test adds to drive C: and the registry on Windows.
  std::vector<std::filesystem::path> driveCBefore_;
  struct RegistryChanges;
  std::unique_ptr<RegistryChanges> registryChanges_;
  std::unique_ptr<Machine> machine_;
};

}  // namespace xxj::testing
