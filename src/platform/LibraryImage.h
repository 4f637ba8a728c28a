#pragma once
// A shared library the program carries inside itself as bytes, loaded
// without a file: the installer stays one file, and nothing it unpacks is
// left on a disk.

#include <memory>
#include <span>
#include <string>

#include "platform/Machine.h"

namespace xxj {

// Loads the library whose file image is image, under name (what the
// process's list of mappings shows), with every symbol resolved now, and
// keeps it loaded until the process ends: a toolkit it links leaves exit
// handlers behind. nullptr on failure; *error then holds the reason (GBK),
// the loader's own where it gave one.
std::unique_ptr<DynamicLibrary> LoadLibraryImage(std::span<const unsigned char> image,
                                                 const std::string& name,
                                                 std::string* error = nullptr);

}  // namespace xxj
