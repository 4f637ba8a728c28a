#pragma once
// The command lines of the installer and the tools, read by one parser and
// with one rule for the files they name.

#include <optional>
#include <stdexcept>
#include <string>

#include <CLI/CLI.hpp>

namespace xxj {

class Machine;

// Exit status of a command line the program cannot follow.
constexpr int kUsageStatus = 2;

// Wrong arguments found after parsing (a month that does not exist, an end
// before its start): the program prints the message and its usage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses argv into app. Empty when the program goes on; otherwise the status
// to end with: 0 once --help or --version is printed on standard output, usageStatus once
// a wrong command line is told on standard error with the usage line of the
// command it was meant for.
std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv,
                                    int usageStatus = kUsageStatus);

// Tells a UsageError on standard error the way ParseCommandLine tells its
// own, with the usage of the subcommand app's command line chose, and
// returns the status to end with.
int ReportUsageError(const CLI::App& app, const std::string& message,
                     int usageStatus = kUsageStatus);

// The machine's path for a file named on the command line (UTF-8). A path
// with a drive ("C:\Prices\a.xxj", also with "/") names a file of the
// machine as it stands; any other is a path of the system the program runs
// on, taken from the current folder, so "out.xxj" and "/tmp/out.xxj" mean
// what the shell means by them. The pair is kept for NamedAsGiven.
std::string MachinePathOfArgument(Machine& machine, const std::string& argument);

// A message of the system (GBK) with each file named on the command line
// told as the command line gave it, not by the machine's path for it: a
// user who typed /tmp/a.xxj reads about /tmp/a.xxj.
std::string NamedAsGiven(std::string message);

}  // namespace xxj
