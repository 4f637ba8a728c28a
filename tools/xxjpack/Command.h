#pragma once
// What the commands of xxjpack share. Each command lives in its own source
// file and enters itself with a static CommandRegistration.

#include <cstdint>
#include <string>

#include "ui/commandline/CommandLine.h"
#include "ui/commandline/ToolCommands.h"

namespace xxj {
class Machine;
}

namespace xxj::xxjpack {

// Exit codes.
constexpr int kOk = 0;
constexpr int kFailed = 1;

// The machine's path for a file named on the command line.
std::string MachinePath(Machine& machine, const std::string& argument);

// The whole file named on the command line, or an error naming it.
std::string ReadTextFile(Machine& machine, const std::string& argument);

// Day number of the first day of a month given as YYYY-MM; a UsageError
// naming option otherwise.
int32_t MonthStart(const std::string& option, const std::string& text);

}  // namespace xxj::xxjpack
