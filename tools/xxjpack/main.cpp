// xxjpack: makes and reads information-price packages and installers; see
// --help.

#include <cstdio>

#include "Command.h"
#include "platform/Machine.h"
#include "support/base/DayNumber.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"

namespace xxj::xxjpack {

// The commands in these files turn their file arguments into machine paths through this function.
std::string MachinePath(Machine& machine, const std::string& argument) {
  return MachinePathOfArgument(machine, argument);
}

// Throws instead of returning empty text, so an empty file and an unreadable one stay distinct.
std::string ReadTextFile(Machine& machine, const std::string& argument) {
  std::string bytes;
  if (!ReadWholeFile(machine, MachinePath(machine, argument), bytes))
    throw Exception("cannot read " + GbkFromUtf8(argument));
  return bytes;
}

// Turns a YYYY-MM option into the day number of that month's first day, or throws a UsageError
// naming the option. %n records how many characters were read, so '2000-01x' (7 of 8 used) is
// rejected; months outside 1 to 12 and years before 1900 are also rejected.
int32_t MonthStart(const std::string& option, const std::string& text) {
  int year = 0, month = 0, used = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d%n", &year, &month, &used) != 2 ||
      static_cast<size_t>(used) != text.size() || month < 1 || month > 12 || year < 1900)
    throw UsageError(option + " wants a month as YYYY-MM, not '" + text + "'");
  return static_cast<int32_t>(DayNumber(year, month, 1));
}

}  // namespace xxj::xxjpack

int main(int argc, char** argv) {
  return xxj::RunToolCommands(
      "xxjpack", "Makes and reads information-price packages (.xxj) and installers.",
      "Exit status:\n"
      "  0  done; payload: every SHA-256 is ok\n"
      "  1  the command failed (the file is named with the reason); payload: a\n"
      "     package or the INI text differs from its SHA-256\n"
      "  2  a wrong command line; installer: an INI text that names no product key",
      argc, argv);
}
