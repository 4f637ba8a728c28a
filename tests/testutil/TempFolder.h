#pragma once
// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the test ends.

#include <filesystem>
#include <string>

namespace xxj::testing {

// A path given as UTF-8 text, whatever the OS's own encoding of paths.
std::filesystem::path Utf8Path(const std::string& utf8);
// A path as UTF-8 text, the form the SQLite library opens on every OS.
std::string Utf8Name(const std::filesystem::path& path);

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Writes a file (creating parent folders) and returns its path.
  std::filesystem::path WriteFile(const std::string& relative, const std::string& bytes) const;
  // The bytes of any file; a file that cannot be read fails the test's
  // step with its name, instead of reading as empty.
  static std::string ReadFile(const std::filesystem::path& path);

 private:
  std::filesystem::path path_;
};

}  // namespace xxj::testing
