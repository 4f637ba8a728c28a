// xxjpack list: a package's header and its entries.

#include <cstdio>
#include <memory>
#include <ostream>

#include "Command.h"
#include "package/Dataset.h"
#include "package/uVelFile.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"

namespace xxj::xxjpack {
namespace {

// Only the upper 16 bits, the date, are used: bits 9 to 15 are years after 1980, bits 5 to 8 the
// month, bits 0 to 4 the day. A date half of 33 has year field 0, month 1 and day 1 and prints
// 1980-01-01; the time half is ignored.
std::string DosDateText(uint32_t dosDateTime) {
  const uint32_t date = dosDateTime >> 16;
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", 1980 + (date >> 9), (date >> 5) & 15,
                date & 31);
  return text;
}

// The name and remark are stored as GBK and converted for output; the period keeps only the first
// seven characters of each date text, the year and month when that text starts YYYY-MM.
void PrintHeader(const std::string& name, const PackageHeader& h, std::ostream& out) {
  out << "package   " << name << "\n"
      << "version   " << h.Version() << "\n"
      << "kind      " << h.Kind() << " (information prices)\n"
      << "name      " << Utf8FromGbk(h.Name()) << "\n"
      << "remark    " << Utf8FromGbk(h.Remark()) << "\n"
      << "library   " << h.LibraryId() << "\n"
      << "created   " << DateTimeText(h.Created()) << "\n"
      << "period    " << DateTimeText(h.StartDate()).substr(0, 7) << " .. "
      << DateTimeText(h.EndDate()).substr(0, 7) << "\n";
}

int RunList(Machine& machine, const std::string& package, std::ostream& out) {
  // Only a whole header of an information-price package is shown: the
  // fields of any other file would read as a header of nonsense.
  TXxjFile file(machine, MachinePath(machine, package), kOpenReadShared);
  if (file.Size() < kPackageHeaderSize)
    throw Exception(GbkFromUtf8(package) + " is too short for an information-price package");
  PrintHeader(package, file.Header(), out);
  const auto entries = file.Entries();
  out << "entries   " << entries.size() << "\n";
  // Entries are listed in the order Entries returns them, the chain order the footer names,
  // numbered from 0, with deleted ones included and marked.
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    // snprintf cuts a line longer than 159 characters instead of writing past the buffer.
    char line[160];
    std::snprintf(line, sizeof line, "  %2zu  %-20s %-8s %10u -> %10u bytes  %s%s\n", i,
                  Utf8FromGbk(e.name).c_str(), e.compressed ? "deflate" : "stored",
                  e.compressedSize, e.uncompressedSize, DosDateText(e.dosDateTime).c_str(),
                  e.deleted ? "  (deleted)" : "");
    out << line;
  }
  return kOk;
}

CommandAction DefineList(CLI::App& command) {
  // Shared so the parsed name is still there when the returned action runs.
  auto package = std::make_shared<std::string>();
  command.footer("Shows the header fields and every entry in chain order, deleted ones marked.");
  command.add_option("PKG.xxj", *package, "the package")->required();
  return [package](Machine& machine, std::ostream& out, std::ostream&) {
    return RunList(machine, *package, out);
  };
}

const CommandRegistration registration({"list", "show a package's header and its entries",
                                        &DefineList});

}  // namespace
}  // namespace xxj::xxjpack
