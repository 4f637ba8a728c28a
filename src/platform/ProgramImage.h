#pragma once
// Where the running program's image starts: the module instance handle of
// the program on Windows, the start of the executable's mapping on Linux.

#include <cstdint>

namespace xxj {

uintptr_t ProgramImageAddress();

}  // namespace xxj
