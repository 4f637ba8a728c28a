#pragma once
// The later editions' second route: the installation's price-editor plug-in
// takes the package itself, when its "velmora.ini" says so.

#include <string>

namespace xxj {

// False only when the plug-in was called and answered false.
bool ImportThroughEditorPlugin(const std::string& packagePath, const std::string& hostFolder,
                               const std::string& libraryFolder);

}  // namespace xxj
