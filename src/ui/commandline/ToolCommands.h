#pragma once
// A tool made of commands ("xxjpack create ...", "dektool diff ..."). Each
// command lives in a source file of its own, declares its arguments on a
// subcommand of the tool's command line and enters itself with a static
// CommandRegistration.

#include <functional>
#include <iosfwd>
#include <string>

#include <CLI/CLI.hpp>

namespace xxj {

class Machine;

// Runs a command once its command line is parsed: results go to out,
// problems to err; returns the exit status.
using CommandAction = std::function<int(Machine& machine, std::ostream& out, std::ostream& err)>;

struct ToolCommand {
  const char* name;
  const char* summary;  // one line for the tool's --help
  // Declares the command's arguments on its subcommand; returns what runs
  // it with their values.
  CommandAction (*define)(CLI::App& command);
};

struct CommandRegistration {
  explicit CommandRegistration(const ToolCommand& command);
};

// Parses the command line into one of the registered commands and runs it.
// A wrong command line or a UsageError is told with the command's usage
// (status 2); an error of the system as "<tool> <command>: <message>", with
// the files named as the command line gave them (status 1).
// exitStatuses, what each exit status means, ends the tool's --help.
int RunToolCommands(const std::string& tool, const std::string& description,
                    const std::string& exitStatuses, int argc, char** argv);

}  // namespace xxj
