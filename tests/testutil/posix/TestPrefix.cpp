/*
 * Builds a small Wine prefix in the test's temporary folder: drive_c, dosdevices links for c: and
 * z:, and a Wine machine rooted there. Registry writes replace system.reg or user.reg whole with
 * text made from the given entries, file writes go below drive_c, and removing the temporary
 * folder takes everything with it.
 */
#include "testutil/TestPrefix.h"

#include <fstream>

#include "platform/posix/WineMachine.h"

namespace xxj::testing {

// The prefix's registry files go with its folder.
struct TestPrefix::RegistryChanges {};

namespace {

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace

TestPrefix::TestPrefix() {
  namespace fs = std::filesystem;
  fs::create_directories(folder_.Path() / "drive_c");
  fs::create_directories(folder_.Path() / "dosdevices");
  // The relative target resolves from dosdevices, so c: reaches the prefix's own drive_c wherever
  // the prefix lives.
  fs::create_directory_symlink("../drive_c", folder_.Path() / "dosdevices" / "c:");
  fs::create_directory_symlink("/", folder_.Path() / "dosdevices" / "z:");
  machine_ = NewWineMachine(folder_.Path().string());
}

TestPrefix::~TestPrefix() = default;

std::filesystem::path TestPrefix::DriveC() const {
  return folder_.Path() / "drive_c";
}

std::string TestPrefix::WinePrefixFolder() const {
  return folder_.Path().string();
}

void TestPrefix::WriteSystemReg(const std::vector<RegistryEntry>& entries,
                                const std::string& arch) {
  WriteText(Path() / "system.reg", WineRegistryFileText(entries, arch, kMachineHiveComment));
}

void TestPrefix::WriteUserReg(const std::vector<RegistryEntry>& entries, const std::string& arch) {
  WriteText(Path() / "user.reg", WineRegistryFileText(entries, arch, kUserHiveComment));
}

std::filesystem::path TestPrefix::WriteFile(const std::string& relative, const std::string& bytes) {
  return folder_.WriteFile("drive_c/" + relative, bytes);
}

}  // namespace xxj::testing
