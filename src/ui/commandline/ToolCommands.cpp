/*
 * Each command's static CommandRegistration adds its ToolCommand to a list local to this file as
 * static objects are initialized. RunToolCommands turns every entry into a subcommand, calls its
 * define to declare the arguments and keeps the action it returns, then parses. It runs the action
 * of the parsed subcommand on a new default Machine and maps what the action throws to an exit
 * status.
 */
#include "ui/commandline/ToolCommands.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/Machine.h"
#include "platform/Terminal.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "ui/commandline/CommandLine.h"

namespace xxj {

namespace {

// A function-local static is built on first use, so registrations made by static initializers in
// other source files always find the list constructed, whatever order those files initialize in.
std::vector<ToolCommand>& Registered() {
  static std::vector<ToolCommand> commands;
  return commands;
}

}  // namespace

CommandRegistration::CommandRegistration(const ToolCommand& command) {
  Registered().push_back(command);
}

int RunToolCommands(const std::string& tool, const std::string& description,
                    const std::string& exitStatuses, int argc, char** argv) {
  CLI::App app(description, tool);
  app.footer(exitStatuses);
  // With exactly one command required, a command line naming none fails in parsing and is reported
  // there.
  app.require_subcommand(1);
  std::vector<std::pair<CLI::App*, CommandAction>> actions;
  for (const ToolCommand& command : Registered()) {
    CLI::App* sub = app.add_subcommand(command.name, command.summary);
    sub->group("Commands");
    actions.emplace_back(sub, command.define(*sub));
  }
  // The Machine is created only after parsing succeeds, so --help, --version and usage errors
  // never create one.
  if (const std::optional<int> status = ParseCommandLine(app, argc, argv)) return *status;
  const std::unique_ptr<Machine> machine = NewDefaultMachine();
  for (const auto& [sub, action] : actions) {
    // Only the action of the parsed subcommand runs; the others are skipped.
    if (!sub->parsed()) continue;
    try {
      return action(*machine, TerminalOutput(), TerminalErrorOutput());
    } catch (const UsageError& error) {
      return ReportUsageError(app, error.what());
    } catch (const Exception& error) {
      // The message is in GBK; NamedAsGiven puts the user's own spelling of each file in place of
      // the machine path before it is turned into UTF-8.
      TerminalErrorOutput() << tool << " " << sub->get_name() << ": "
                << Utf8FromGbk(NamedAsGiven(error.Message())) << "\n";
      return 1;
    }
  }
  // Reached only when no subcommand was marked parsed.
  return kUsageStatus;
}

}  // namespace xxj
