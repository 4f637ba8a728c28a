/*
 * Lays out the skeleton of a Wine prefix on the host with std::filesystem. MakePrefixFolders makes
 * the drive_c folders and the dosdevices drive links; WriteRegistry then writes system.reg and
 * user.reg from WineRegistryFileText. WriteRegistry needs the prefix folder to exist already,
 * since WriteText only opens files and never creates folders.
 */
#include "WinePrefix.h"

#include <fstream>

#include "platform/WineRegistryWriter.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "xxjdemo/machine/Demo.h"

namespace xxj::xxjdemo {
namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // The stream is checked after writing, so a failed open and a failed write both throw.
  if (!out) throw Exception("cannot write " + GbkFromUtf8(path.string()));
}

}  // namespace

void MakePrefixFolders(const fs::path& prefix) {
  fs::create_directories(prefix / "drive_c" / "users" / "demo" / "Documents");
  fs::create_directories(prefix / "drive_c" / "windows" / "temp");
  fs::create_directories(prefix / "dosdevices");
  // create_directory_symlink throws if the link already exists, so this expects a fresh prefix.
  fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
  fs::create_directory_symlink("/", prefix / "dosdevices" / "z:");
}

void WriteRegistry(const fs::path& prefix) {
  WriteText(prefix / "system.reg",
            WineRegistryFileText(ProductKeys(), "win64", kMachineHiveComment));
  const std::vector<WineRegistryValue> user = {
      {"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Personal",
       std::string(kDocumentsFolder, std::char_traits<char>::length(kDocumentsFolder) - 1)}};
  WriteText(prefix / "user.reg", WineRegistryFileText(user, "win64", kUserHiveComment));
}

}  // namespace xxj::xxjdemo
