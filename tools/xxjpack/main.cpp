// xxjpack: makes and reads information-price packages and installers; see
// --help.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Command.h"
#include "platform/Machine.h"
#include "support/base/DayNumber.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"

namespace xxj::xxjpack {

std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

std::string WindowsPath(const std::string& unixPath) {
  return CurrentMachine().FromUnixPath(std::filesystem::absolute(unixPath).string());
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("cannot read " + GbkFromUtf8(path));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int32_t MonthStart(const std::string& option, const std::string& text) {
  int year = 0, month = 0, used = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d%n", &year, &month, &used) != 2 ||
      static_cast<size_t>(used) != text.size() || month < 1 || month > 12 || year < 1900)
    throw UsageError(option + " wants a month as YYYY-MM, not '" + text + "'");
  return static_cast<int32_t>(DayNumber(year, month, 1));
}

namespace {

void PrintHelp(std::ostream& out) {
  out << "usage: xxjpack COMMAND ...\n"
         "Makes and reads information-price packages (.xxj) and installers.\n"
         "\n"
         "commands:\n";
  for (const Command& command : Commands()) {
    char line[128];
    std::snprintf(line, sizeof line, "  %-11s%s\n", command.name, command.summary);
    out << line;
  }
  out << "\nxxjpack COMMAND --help shows the options of a command.\n";
}

bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintHelp(args.empty() ? std::cerr : std::cout);
    return args.empty() ? kUsage : kOk;
  }
  for (const Command& command : Commands()) {
    if (args[0] != command.name) continue;
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (WantsHelp(rest)) {
      std::cout << command.usage;
      return kOk;
    }
    try {
      return command.run(rest, std::cout, std::cerr);
    } catch (const UsageError& e) {
      std::cerr << "xxjpack " << command.name << ": " << e.what() << "\n\n" << command.usage;
      return kUsage;
    } catch (const Exception& e) {
      std::cerr << "xxjpack " << command.name << ": " << Utf8FromGbk(e.Message()) << "\n";
      return kFailed;
    }
  }
  std::cerr << "xxjpack: unknown command '" << args[0] << "'\n\n";
  PrintHelp(std::cerr);
  return kUsage;
}

}  // namespace
}  // namespace xxj::xxjpack

int main(int argc, char** argv) {
  return xxj::xxjpack::Run(std::vector<std::string>(argv + 1, argv + argc));
}
