#pragma once
// The Wine prefix around the demo machine: its folders and its registry
// files, written as Wine writes them.

#include <filesystem>

namespace xxj::xxjdemo {

// The empty prefix: drive C:, dosdevices links, the user's documents.
void MakePrefixFolders(const std::filesystem::path& prefix);
// system.reg with the three product keys, user.reg with the documents
// folder.
void WriteRegistry(const std::filesystem::path& prefix);

}  // namespace xxj::xxjdemo
