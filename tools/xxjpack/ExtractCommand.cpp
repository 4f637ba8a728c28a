// xxjpack extract: one entry of a package as CSV.

#include <ostream>

#include "Command.h"
#include "package/Dataset.h"
#include "package/EntryCsv.h"
#include "package/uVelFile.h"

namespace xxj::xxjpack {
namespace {

constexpr const char* kUsageText =
    "usage: xxjpack extract PKG.xxj ENTRY [--typed]\n"
    "\n"
    "Prints the entry's rows as CSV (UTF-8) on standard output. The entry name\n"
    "is matched without regard to case. --typed writes NAME:type headers, so the\n"
    "output can be packed again as it is.\n";

int RunExtract(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> positional;
  bool typed = false;
  for (const std::string& a : args) {
    if (a == "--typed") {
      typed = true;
    } else if (a.starts_with("--")) {
      throw UsageError("unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) throw UsageError("extract wants a package file and an entry name");
  TVelFile file(WindowsPath(positional[0]), kOpenReadShared);
  Dataset dataset;
  if (!file.LoadEntry(positional[1], dataset)) {
    err << "xxjpack: " << positional[0] << " has no entry " << positional[1] << "\n";
    return kFailed;
  }
  out << CsvFromDataset(dataset, typed);
  return kOk;
}

const Registration registration({"extract", "print one entry as CSV", kUsageText, &RunExtract});

}  // namespace
}  // namespace xxj::xxjpack
