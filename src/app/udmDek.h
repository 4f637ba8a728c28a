#pragma once
// TdmDek, the data module of a run: the import settings of the current
// package, the installations found on the machine and the folder of the
// unpacked packages.

#include <string>
#include <vector>

#include "import/ImportSettings.h"

namespace xxj {

class IniFile;
class Machine;

// The product keys an INI text names for discovery: the non-empty values of
// the keys in section "ExeRegPath" whose name begins with "ExeRegPath" (any
// case), in file order.
std::vector<std::string> ProductKeysOf(const IniFile& ini);

class TdmDek {
 public:
  explicit TdmDek(Machine& machine);

  // Import settings of the current package, set by the driver.
  TImportSettings Settings;

  // Installations (DiscoverInstallations) and the unpacked packages.
  std::vector<std::string> LegacyInstallFolders;
  std::vector<std::string> InstallFolders;
  std::string TempFolder;

  // Refills both installation lists from the product keys that TempFolder's
  // "2006ExeRegPath.ini" names in section "ExeRegPath" (keys whose name
  // begins with "ExeRegPath", any case) and the fixed key
  // "\SOFTWARE\Velmora\ZKPM2013_SZJSYH\", each probed for all six values.
  void DiscoverInstallations();
  // Looks in the machine's 32-bit registry view for the installation that
  // value valueIndex (0 to 5: "CurVer", "CurNetVer", "CurProVer",
  // "CurNetProVer", "CurCloVer", "CurNetCloVer") of productKey records, and
  // appends its existing program folder to LegacyInstallFolders (a key
  // containing "ZKPM2006") or InstallFolders. Finds nothing silently.
  void ProbeProductKey(int valueIndex, const std::string& productKey);

 private:
  Machine& machine_;
};

}  // namespace xxj
