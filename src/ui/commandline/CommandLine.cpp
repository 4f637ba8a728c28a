#include "ui/commandline/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <memory>
#include <vector>

#include "platform/Machine.h"
#include "platform/ProgramArguments.h"
#include "platform/Terminal.h"
#include "support/base/TextEncoding.h"
#include "support/base/TextRoutines.h"
#include "support/base/Version.h"

namespace xxj {

namespace {

constexpr size_t kOptionColumn = 20;

// Help as a man page lays it out: how to call the program first, then what
// it does, its arguments and options, and the notes that follow them.
class HelpLayout : public CLI::Formatter {
 public:
  HelpLayout() {
    column_width(kOptionColumn);
    label("REQUIRED", "(required)");
    label("Positionals", "Arguments");
    label("SUBCOMMAND", "COMMAND");
  }

  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    std::string help = make_usage(app, name);
    if (!app->get_description().empty()) help += "\n" + app->get_description() + "\n";
    help += make_positionals(app) + make_groups(app, mode) + make_subcommands(app, mode);
    if (!app->get_footer().empty()) help += "\n" + app->get_footer() + "\n";
    return help;
  }

  // An argument is told by its name and its text; "TEXT (required)" after
  // each would say nothing more.
  std::string make_option_opts(const CLI::Option* option) const override {
    return option->get_positional() ? std::string() : CLI::Formatter::make_option_opts(option);
  }
};

bool HasDrive(const std::string& argument) {
  return argument.size() >= 3 && std::isalpha(static_cast<unsigned char>(argument[0])) &&
         argument[1] == ':' && (argument[2] == '\\' || argument[2] == '/');
}

// The command the command line chose: the program or one of its commands.
const CLI::App& ChosenCommand(const CLI::App& app) {
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  return chosen.empty() ? app : ChosenCommand(*chosen[0]);
}

// A command's full name, "xxjpack create".
std::string FullName(const CLI::App& command) {
  const CLI::App* parent = command.get_parent();
  return parent == nullptr ? command.get_name() : FullName(*parent) + " " + command.get_name();
}

// Each file named on the command line: the machine's path, then the
// argument in GBK; the longest path first, so that "a.xxj" is never taken
// for the start of "a.xxj.csv".
std::vector<std::pair<std::string, std::string>>& ArgumentPaths() {
  static std::vector<std::pair<std::string, std::string>> paths;
  return paths;
}

void RememberArgumentPath(const std::string& machinePath, const std::string& argument) {
  auto& paths = ArgumentPaths();
  const auto longer = [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); };
  paths.insert(
      std::upper_bound(paths.begin(), paths.end(), std::pair(machinePath, std::string()), longer),
      {machinePath, GbkFromUtf8(argument)});
}

}  // namespace

std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv, int usageStatus) {
  const auto layout = std::make_shared<HelpLayout>();
  app.formatter(layout);
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) sub->formatter(layout);
  // Every program of the build says which build it is, as "xxjpack 1.0.0".
  app.set_version_flag("--version", app.get_name() + " " + ProgramVersion(),
                       "print the program's version and exit");
  try {
    std::vector<std::string> arguments = ProgramArguments(argc, argv);
    std::vector<char*> words;
    for (std::string& argument : arguments) words.push_back(argument.data());
    app.parse(static_cast<int>(words.size()), words.data());
    return std::nullopt;
  } catch (const CLI::CallForHelp&) {
    TerminalOutput() << app.help();
    return 0;
  } catch (const CLI::CallForVersion& version) {
    TerminalOutput() << version.what() << "\n";
    return 0;
  } catch (const CLI::ParseError& error) {
    return ReportUsageError(app, error.what(), usageStatus);
  }
}

int ReportUsageError(const CLI::App& app, const std::string& message, int usageStatus) {
  const CLI::App& chosen = ChosenCommand(app);
  const std::string name = FullName(chosen);
  TerminalErrorOutput() << name << ": " << message << "\n"
            << HelpLayout().make_usage(&chosen, name) << "See " << name << " --help.\n";
  return usageStatus;
}

std::string MachinePathOfArgument(Machine& machine, const std::string& argument) {
  std::string path;
  if (HasDrive(argument)) {
    path = GbkFromUtf8(argument);
    for (char& c : path)
      if (c == '/') c = '\\';
    path = machine.FullPath(path);
  } else {
    path = machine.FromUnixPath(argument);
  }
  RememberArgumentPath(path, argument);
  return path;
}

std::string NamedAsGiven(std::string message) {
  for (const auto& [path, given] : ArgumentPaths()) {
    if (path.empty()) continue;
    for (size_t at = FindInGbk(message, path); at != std::string::npos;
         at = FindInGbk(message, path, at + given.size()))
      message.replace(at, path.size(), given);
  }
  return message;
}

}  // namespace xxj
