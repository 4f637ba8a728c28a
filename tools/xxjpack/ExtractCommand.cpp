// xxjpack extract: one entry of a package as CSV.

#include <memory>
#include <ostream>

#include "Command.h"
#include "package/Dataset.h"
#include "package/EntryCsv.h"
#include "package/uVelFile.h"

namespace xxj::xxjpack {
namespace {

struct ExtractOptions {
  std::string package;
  std::string entry;
  // With --typed, the headers are written as NAME:type, the form create accepts for columns not
  // typed by an entry table.
  bool typed = false;
};

int RunExtract(Machine& machine, const ExtractOptions& o, std::ostream& out, std::ostream& err) {
  // The package is opened for shared reading only.
  TVelFile file(machine, MachinePath(machine, o.package), kOpenReadShared);
  Dataset dataset;
  // A missing entry is reported on err with kFailed (1), and nothing is written to out.
  if (!file.LoadEntry(o.entry, dataset)) {
    err << "xxjpack: " << o.package << " has no entry " << o.entry << "\n";
    return kFailed;
  }
  // Only the CSV goes to out, so the output can be redirected straight into a file for create.
  out << CsvFromDataset(dataset, o.typed);
  return kOk;
}

CommandAction DefineExtract(CLI::App& command) {
  auto o = std::make_shared<ExtractOptions>();
  command.footer(
      "Prints the entry's rows as CSV (UTF-8) on standard output. The entry name\n"
      "is matched without regard to case.");
  command.add_option("PKG.xxj", o->package, "the package")->required();
  command.add_option("ENTRY", o->entry, "the entry to print")->required();
  command.add_flag("--typed", o->typed,
                   "write NAME:type headers, so the output can be packed\n"
                   "again as it is");
  return [o](Machine& machine, std::ostream& out, std::ostream& err) {
    return RunExtract(machine, *o, out, err);
  };
}

const CommandRegistration registration({"extract", "print one entry as CSV", &DefineExtract});

}  // namespace
}  // namespace xxj::xxjpack
