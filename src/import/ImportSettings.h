#pragma once
// The import settings of the package a run is importing: its period and how
// its prices are written. Set once per package, read by the routes.

#include <cstdint>
#include <string>

namespace xxj {

struct TImportSettings {
  double StartDate = 0;  // day numbers
  double EndDate = 0;
  bool WritePrices = true;
  bool WithDescriptions = true;
  int32_t SupplementMode = 0;  // 0: replace prices; otherwise fill zero prices only
  std::string PackageName;
  int32_t PackageLibraryId = 0;
  // A dry run: each route goes up to the point of writing and tells what it
  // would change; no library, database or plug-in is touched.
  bool DryRun = false;
  // A run whose counts someone reads (a dry run, a run that writes a
  // receipt): the legacy route counts every changed price instead of
  // stopping once it knows the database changes.
  bool CountEveryChange = false;
};

}  // namespace xxj
