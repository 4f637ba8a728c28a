#pragma once
// A throw-away Wine prefix for one test: dosdevices/c: -> ../drive_c and
// z: -> /, registry files written in the prefix's own text format, and a
// machine over it that the test hands to the code it tests.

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

  const std::filesystem::path& Path() const { return folder_.Path(); }
  std::filesystem::path DriveC() const { return folder_.Path() / "drive_c"; }
  Machine& GetMachine() { return *machine_; }

  // HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER; arch "win64" or "win32".
  void WriteSystemReg(const std::vector<RegistryEntry>& entries, const std::string& arch = "win64");
  void WriteUserReg(const std::vector<RegistryEntry>& entries, const std::string& arch = "win64");
  // A file under drive_c; relative is a UTF-8 Unix path ("xxjInstal/a.txt").
  std::filesystem::path WriteFile(const std::string& relative, const std::string& bytes);

 private:
  TempFolder folder_;
  std::unique_ptr<Machine> machine_;
};

}  // namespace xxj::testing
