/*
 * Copies all argc arguments, program name first, into strings unchanged.
 */
#include "platform/ProgramArguments.h"

namespace xxj {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace xxj
