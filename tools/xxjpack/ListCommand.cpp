// xxjpack list: a package's header and its entries.

#include <cstdio>
#include <ostream>

#include "Command.h"
#include "package/Dataset.h"
#include "package/uVelFile.h"
#include "support/base/TextEncoding.h"

namespace xxj::xxjpack {
namespace {

constexpr const char* kUsageText =
    "usage: xxjpack list PKG.xxj\n"
    "\n"
    "Shows the header fields and every entry in chain order, deleted ones marked.\n";

std::string DosDateText(uint32_t dosDateTime) {
  const uint32_t date = dosDateTime >> 16;
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", 1980 + (date >> 9), (date >> 5) & 15,
                date & 31);
  return text;
}

int RunList(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
  if (args.size() != 1) throw UsageError("list wants one package file");
  TVelFile file(WindowsPath(args[0]), kOpenReadShared);
  const PackageHeader& h = file.Header();
  out << "package   " << args[0] << "\n"
      << "version   " << h.Version() << "\n"
      << "kind      " << h.Kind() << (h.Kind() == kXxjPackageKind ? " (information prices)" : "")
      << "\n"
      << "name      " << Utf8FromGbk(h.Name()) << "\n"
      << "remark    " << Utf8FromGbk(h.Remark()) << "\n"
      << "library   " << h.LibraryId() << "\n"
      << "created   " << DateTimeText(h.Created()) << "\n"
      << "period    " << DateTimeText(h.StartDate()).substr(0, 7) << " .. "
      << DateTimeText(h.EndDate()).substr(0, 7) << "\n";
  const auto entries = file.Entries();
  out << "entries   " << entries.size() << "\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    char line[160];
    std::snprintf(line, sizeof line, "  %2zu  %-20s %-8s %10u -> %10u bytes  %s%s\n", i,
                  Utf8FromGbk(e.name).c_str(), e.compressed ? "deflate" : "stored",
                  e.compressedSize, e.uncompressedSize, DosDateText(e.dosDateTime).c_str(),
                  e.deleted ? "  (deleted)" : "");
    out << line;
  }
  return kOk;
}

const Registration registration({"list", "show a package's header and its entries", kUsageText,
                                 &RunList});

}  // namespace
}  // namespace xxj::xxjpack
