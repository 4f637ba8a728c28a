#pragma once
// The program's command-line arguments as UTF-8, the form every command line
// of the system is read in.

#include <string>
#include <vector>

namespace xxj {

// The arguments main was given, the program's name first. Linux hands main
// the bytes that were typed (UTF-8). Windows hands main the arguments in the
// ANSI code page, which cannot hold every Chinese file name (nor any on a
// Western system), so there they are read from the UTF-16 command line.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace xxj
