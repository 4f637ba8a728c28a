#pragma once
// The version of the installer and the tools, one for the whole build.

#include <string>

namespace xxj {

// "1.0.0": what --version prints after the program's name, the first line
// of a log and the run records name.
const std::string& ProgramVersion();

}  // namespace xxj
