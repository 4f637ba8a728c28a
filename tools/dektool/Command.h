#pragma once
// What the commands of dektool share. Each command lives in its own source
// file and enters itself with a static CommandRegistration.

#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/commandline/CommandLine.h"
#include "ui/commandline/ToolCommands.h"

#include "support/base/Errors.h"

namespace xxj {
class Machine;
class TDekProject;
class TFileDB;
}  // namespace xxj

namespace xxj::dektool {

// Exit codes.
constexpr int kOk = 0;
constexpr int kFailed = 1;
// A quota library that does not read whole: what a command would show of
// it is not what it holds.
constexpr int kDamaged = 2;

// Raised for a quota library that does not read whole; the message names
// the damage.
class EDamagedLibrary : public Exception {
 public:
  using Exception::Exception;
};

// Opens the quota library at path for reading only, as project; raises
// EDamagedLibrary ("定额库已损坏：…") when any of it does not read.
void OpenWholeLibrary(TDekProject& project, const std::string& path);

// A command that takes only arguments: their values in order, results to
// out, problems to err; returns the exit code.
using ArgumentsRun = int (*)(Machine& machine, const std::vector<std::string>& args,
                             std::ostream& out, std::ostream& err);

// Declares the arguments, each required, given as name and what it is; the
// action hands their values to run.
CommandAction WithArguments(CLI::App& command,
                            const std::vector<std::pair<const char*, const char*>>& arguments,
                            ArgumentsRun run);

// The machine's path for a file named on the command line.
std::string MachinePath(Machine& machine, const std::string& argument);

// Opens an existing file database for reading only; null, with a message
// naming the file on err, when the file is missing or is not a file
// database. A missing file is never created.
std::unique_ptr<TFileDB> OpenExisting(Machine& machine, const std::string& argument,
                                      std::ostream& err);

}  // namespace xxj::dektool
