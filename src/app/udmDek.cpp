/*
 * Finds the host's installations in the 32-bit registry view. Product keys come from the unpacked
 * INI text, then from a fixed key, and each is probed for six version values whose subkey records
 * an ExePath. Existing folders are sorted into a legacy list and a current list.
 * DiscoverInstallations needs TempFolder set first.
 */
#include "app/udmDek.h"

#include <utility>

#include "platform/IniFile.h"
#include "platform/Machine.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"

namespace xxj {

namespace {

// The product key every installer probes, whatever its INI text names.
const char kFixedProductKey[] = "\\SOFTWARE\\Velmora\\ZKPM2013_SZJSYH\\";
// One value per product variant, each naming a version subkey.
const char* const kVersionValueNames[] = {"CurVer",       "CurNetVer", "CurProVer",
                                          "CurNetProVer", "CurCloVer", "CurNetCloVer"};
// Must match the length of kVersionValueNames, since ProbeProductKey bounds valueIndex by it.
constexpr int kVersionValueCount = 6;

}  // namespace

std::vector<std::string> ProductKeysOf(const IniFile& ini) {
  std::vector<std::string> keys;
  for (const std::string& name : ini.KeyNames("ExeRegPath")) {
    // rfind at position 0 tests for a prefix, so "exeregpath2" passes and "MyExeRegPath" does not.
    if (UpperAscii(name).rfind("EXEREGPATH", 0) != 0) continue;
    std::string productKey = ini.ReadString("ExeRegPath", name, "");
    if (!productKey.empty()) keys.push_back(std::move(productKey));
  }
  return keys;
}

TdmDek::TdmDek(Machine& machine) : machine_(machine) {}

void TdmDek::DiscoverInstallations() {
  // Cleared first so a second call refills the lists rather than appending. Folders are not
  // deduplicated, so one found through two keys is listed twice.
  LegacyInstallFolders.clear();
  InstallFolders.clear();
  const IniFile ini(machine_, TempFolder + "2006ExeRegPath.ini");
  for (const std::string& productKey : ProductKeysOf(ini))
    for (int j = 0; j < kVersionValueCount; ++j) ProbeProductKey(j, productKey);
  for (int j = 0; j < kVersionValueCount; ++j) ProbeProductKey(j, kFixedProductKey);
}

void TdmDek::ProbeProductKey(int valueIndex, const std::string& productKey) {
  if (valueIndex < 0 || valueIndex >= kVersionValueCount) return;
  Machine& machine = machine_;
  std::string versionKey;
  {
    const auto key =
        machine.OpenRegistryKey(RegistryHive::LocalMachine, productKey, RegistryView::Bits32);
    if (key == nullptr) return;
    // The value names a subkey under the product key: "\SOFTWARE\A\" with CurVer "2013" gives
    // "\SOFTWARE\A\2013". The braces close the product key before the version key opens.
    versionKey = productKey + key->ReadString(kVersionValueNames[valueIndex]);
  }
  const auto version =
      machine.OpenRegistryKey(RegistryHive::LocalMachine, versionKey, RegistryView::Bits32);
  if (version == nullptr) return;
  const std::string exePath = version->ReadString("ExePath");
  std::string folder = ExtractFilePath(exePath);
  if (folder.empty() || !machine.DirectoryExists(folder)) return;
  // Every listed folder ends with a backslash.
  if (folder.back() != '\\') folder += '\\';
  if (productKey.find("ZKPM2006") != std::string::npos) {
    LegacyInstallFolders.push_back(folder);
  } else {
    InstallFolders.push_back(folder);
  }
}

}  // namespace xxj
