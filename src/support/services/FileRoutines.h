#pragma once
// File, folder and platform-value routines over the machine they are given. Paths
// are Windows paths in GBK; folder paths end with "\".

#include <string>
#include <vector>

namespace xxj {

class Machine;

// Appends to list the path of every file in folder whose name matches
// "*" + extension (every file for an empty extension), in the order the
// folder lists them; system files and folders are not listed. With recursive
// the subfolders follow, each after the files of its parent. Returns how
// many were added.
int FindFiles(Machine& machine, const std::string& folder, const std::string& extension,
              std::vector<std::string>& list, bool recursive);

// The folder part of a file path, up to and including its last "\" or ":";
// empty when it has neither. GBK trail bytes are never taken for "\".
std::string ExtractFilePath(const std::string& path);
// The part of a path after its last "\" or ":".
std::string ExtractFileName(const std::string& path);

// The path with "\" appended, unless it is empty or already ends with one.
std::string WithTrailingBackslash(const std::string& path);

// Removes folder with everything in it. With resetAttributes, read-only,
// hidden and system files are made normal first so they can go too. Whatever
// cannot be removed stays; nothing is reported.
void DeleteFolderTree(Machine& machine, const std::string& folder, bool resetAttributes);

// The whole content of a file, read with every kind of sharing allowed;
// false when it cannot be read.
bool ReadWholeFile(Machine& machine, const std::string& path, std::string& bytes);

// Whether both files exist and hold the same bytes. Both are read with
// every kind of sharing allowed, so a program that holds either open does
// not make them differ.
bool SameFileBytes(Machine& machine, const std::string& a, const std::string& b);

// The SHA-256 of a file's bytes in lower-case hexadecimal, read with every
// kind of sharing allowed; empty when the file cannot be read.
std::string FileSha256(Machine& machine, const std::string& path);

// The user's documents folder from the registry; empty when not recorded.
std::string GetPersonalFolder(Machine& machine);
// The temporary folder, ending with "\".
std::string GetTempDirectory(Machine& machine);
// A new GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case.
std::string NewGuidString(Machine& machine);
// The folder of the running executable, ending with "\".
std::string ApplicationFolder(Machine& machine);
// name taken relative to the folder of baseFile: unchanged when baseFile has
// no drive, expanded to a full path when name has one, otherwise appended to
// baseFile's folder.
std::string ResolveRelativeFile(Machine& machine, const std::string& baseFile,
                                const std::string& name);

}  // namespace xxj
