// dektool: inspects file databases (quota libraries and file-database price
// packages) from the terminal.

#include <iostream>
#include <optional>

#include "Command.h"
#include "filedb/DatabaseDamage.h"
#include "filedb/VelDatabase.h"
#include "platform/Machine.h"
#include "quota/DekProject.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"

namespace xxj::dektool {

CommandAction WithArguments(CLI::App& command,
                            const std::vector<std::pair<const char*, const char*>>& arguments,
                            ArgumentsRun run) {
  // The parser keeps references into this vector and fills it after WithArguments has returned, so
  // it is shared and kept alive by the returned action.
  auto values = std::make_shared<std::vector<std::string>>(arguments.size());
  // Names without a leading dash are positional in CLI11, so the values arrive in declaration
  // order, e.g. args[0] is FILE and args[1] is CODE for prices.
  for (size_t i = 0; i < arguments.size(); ++i)
    command.add_option(arguments[i].first, (*values)[i], arguments[i].second)->required();
  // The lambda holds its own copy of the shared pointer, so it reads whatever the parser wrote
  // once parsing is done.
  return [values, run](Machine& machine, std::ostream& out, std::ostream& err) {
    return run(machine, *values, out, err);
  };
}

std::string MachinePath(Machine& machine, const std::string& argument) {
  return MachinePathOfArgument(machine, argument);
}

// Returns null after telling err why, for a missing file or for an Exception thrown while opening
// read-only, so callers need only a null check.
std::unique_ptr<TFileDB> OpenExisting(Machine& machine, const std::string& argument,
                                      std::ostream& err) {
  const std::string path = MachinePath(machine, argument);
  if (!machine.FileExists(path)) {
    err << "dektool: " << argument << ": no such file\n";
    return nullptr;
  }
  try {
    return std::make_unique<TFileDB>(machine, path, TFileDB::ReadOnly{});
  } catch (const Exception& e) {
    // The message is passed through NamedAsGiven and converted from GBK to UTF-8 before it reaches
    // the terminal.
    err << "dektool: " << argument << ": " << Utf8FromGbk(NamedAsGiven(e.Message())) << "\n";
    return nullptr;
  }
}

// Opening alone does not prove the library reads whole: damage found afterwards is thrown as
// EDamagedLibrary, which RunPrices turns into kDamaged, so callers must catch Exception.
void OpenWholeLibrary(TDekProject& project, const std::string& path) {
  project.OpenForReading(path);
  if (const std::optional<DatabaseDamage> damage = project.FindDamage())
    throw EDamagedLibrary(Gbk("定额库已损坏：") + DamageText(*damage));
}

}  // namespace xxj::dektool

int main(int argc, char** argv) {
  // The status codes listed in this help text are the kOk, kFailed and kDamaged values the
  // commands return, with 2 also used for command-line errors.
  return xxj::RunToolCommands("dektool",
                              "Inspects a file database (.Dek quota library, .nxxj/.exxj price\n"
                              "package). Text is shown in UTF-8.",
                              "Exit status:\n"
                              "  0  done; diff: nothing differs\n"
                              "  1  diff: something differs; another command could not read\n"
                              "     its file (named with the reason)\n"
                              "  2  a wrong command line; a quota library that does not read\n"
                              "     whole (diff, prices); diff could not compare",
                              argc, argv);
}
