#pragma once
// What a whole run of the installer is checked by, on Linux and on Windows:
// how it ended, what it left in the libraries and databases, and what the
// packages hold, read as the system reads them.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Machine.h"

namespace xxj::testing {

struct InstallerResult {
  int exitCode = -1;  // -1 when the installer did not exit normally
  std::string output;
  // The receipt the run wrote with --report-json (JSON text); empty when it
  // wrote none.
  std::string receipt;
};

// Prices of one material in a quota library, 2026: SEP, OCT, NOV; empty when
// the material or its row is missing. Opens the library on machine as the
// import does.
std::vector<double> DekPrices2026(Machine& machine, const std::string& libraryMachinePath,
                                  const std::string& code);
// The same months of the legacy database's row of material id 1.
std::vector<double> LegacyPrices2026(const std::filesystem::path& database, int materialId);

// The package's prices of a material: SEP and OCT of a monthly package, the
// single price of a single-price one.
double MonthlyPackagePrice(Machine& machine, const std::string& packageMachinePath,
                           const std::string& code, int month);
double SinglePackagePrice(Machine& machine, const std::string& packageMachinePath,
                          const std::string& code);

// The demo machine's 2016 libraries as the report names them, in the order
// their folder lists them: "a.Dek;b.Dek;".
std::string DemoLibraryListing(Machine& machine);
// The report (GBK) of one package imported into the demo machine's three
// installations.
std::string DemoPackageReport(const std::string& remark, bool first,
                              const std::string& libraryListing);

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace xxj::testing
