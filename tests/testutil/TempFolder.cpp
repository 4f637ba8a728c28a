/*
 * Makes a uniquely named folder under the system temp folder and removes it, with everything in
 * it, when the object goes. Also converts between UTF-8 strings and paths. WriteFile creates the
 * parent folders a relative name needs; ReadFile throws when a file cannot be opened.
 */
#include "testutil/TempFolder.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace xxj::testing {

std::filesystem::path Utf8Path(const std::string& utf8) {
  // Building from u8string takes the bytes as UTF-8, whatever the locale's narrow encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Name(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

TempFolder::TempFolder() {
  std::random_device random;
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  // A name nobody else made: create_directory says whether it was new.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // create_directory returns false when the name already exists, so a collision moves on to
    // another random name. After 100 collisions the constructor throws.
    const std::filesystem::path candidate = temp / ("xxjtest-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no new folder could be made in " + temp.string());
}

TempFolder::~TempFolder() {
  // Every step takes this error_code, so the destructor never throws; a failure only leaves files
  // behind.
  std::error_code ec;
  // Tests may leave read-only files behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // A test prefix links Z: to "/": never change what a link points at.
    if (it->is_symlink(ec)) continue;
    // Adding owner read, write and execute lets remove_all delete entries in folders a test made
    // read-only.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempFolder::WriteFile(const std::string& relative,
                                            const std::string& bytes) const {
  const std::filesystem::path file = path_ / Utf8Path(relative);
  // Creating the parents lets a name like "a/b/c.txt" work in an empty folder.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  return file;
}

std::string TempFolder::ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace xxj::testing
