#pragma once
// The later editions' route: prices merged into every ".Dek" quota library
// of a folder, one project per library.

#include <string>

namespace xxj {

class TDekProject;

// Imports the package into every ".Dek" file of folder (ending with "\");
// appends each imported library's file name and ";" to report. True when
// the import ran to its end for at least one library.
bool ImportIntoQuotaLibraries(const std::string& packagePath, const std::string& folder,
                              std::string& report);
// Imports the package into one open project; errors leave as exceptions.
bool ImportIntoProject(const std::string& packagePath, TDekProject& project);

}  // namespace xxj
