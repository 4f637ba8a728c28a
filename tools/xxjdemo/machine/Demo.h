#pragma once
// The parts of the demo machine. Paths are the machine's (GBK Windows
// paths) unless a name says Unix; each writes through the demo prefix's
// machine it is given.

#include <filesystem>
#include <string>
#include <vector>

#include "Materials.h"
#include "platform/WineRegistryWriter.h"

namespace xxj {
class Machine;
}

namespace xxj::xxjdemo {

// Program folders of the three installations, as the registry names them
// (UTF-8).
constexpr const char* k2006Folder = "C:\\Program Files (x86)\\Velmora\\Zenvo2006\\";
constexpr const char* k2016Folder = "C:\\Program Files (x86)\\Velmora\\Zenvo2016\\Bin\\";
constexpr const char* k2013Folder = "C:\\Program Files (x86)\\Velmora\\Zenvo2013\\";
// Where the 2016 installation keeps its quota libraries (its folder +
// "..\深圳\定额库\").
constexpr const char* k2016Libraries =
    "C:\\Program Files (x86)\\Velmora\\Zenvo2016\\深圳\\定额库\\";
constexpr const char* kDocumentsFolder = "C:\\users\\demo\\Documents\\";

// Quota-library ids: the 2006 consumption library the packages belong to,
// the 2006 bill-of-quantities library (middle digits 10), the two 2016
// libraries.
constexpr int kLegacyLibraryId = 102003;
constexpr int kLegacyBillLibraryId = 101003;
constexpr int kBuildingLibraryId = 102016;
constexpr int kInstallationLibraryId = 102116;

// How many materials the main quota libraries hold; the other libraries and
// the packages are sized after it.
constexpr int kDefaultMaterials = 3000;

// The registry values of the three installations' product keys, in the
// 32-bit view of a 64-bit Windows.
std::vector<WineRegistryValue> ProductKeys();

// Writes bytes to a machine path, creating its folder.
void WriteMachineFile(Machine& machine, const std::string& path, const std::string& bytes);

// A 2006 quota database (SQLite) at a machine path.
void WriteLegacyDatabase(Machine& machine, const std::string& path, int libraryId,
                         const std::vector<Material>& materials);
// A .Dek quota library at a machine path: materials, years 2021 to 2026 of
// prices, a region list.
void WriteQuotaLibrary(Machine& machine, const std::string& path, int libraryId,
                       const std::string& name, const std::vector<Material>& materials);

// The installations.
void MakeLegacyInstallation(Machine& machine, int materials);
void MakeQuotaInstallation(Machine& machine, int materials);
void MakePluginInstallation(Machine& machine, const std::filesystem::path& pluginUnixPath);

// The two packages and the INI text, in a folder of the machine; returns
// their paths, packages first.
std::vector<std::string> MakePackages(Machine& machine, const std::string& folder, int materials);

}  // namespace xxj::xxjdemo
