// The demo machine's installations: product keys, folders, settings files.

#include <filesystem>
#include <fstream>

#include "Demo.h"
#include "platform/Machine.h"
#include "platform/WineRegistryWriter.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"

namespace xxj::xxjdemo {
namespace {

namespace fs = std::filesystem;

// A product key and the version subkey its "CurVer" names, in the 32-bit
// view of a 64-bit prefix.
void AddProduct(std::vector<WineRegistryValue>& values, const std::string& product,
                const std::string& version, const std::string& exePath) {
  // CurVer names the version subkey, which holds ExePath; for ZKPM2006_SZ that is CurVer "6.0"
  // under the product key and ExePath under its \6.0 subkey.
  const std::string key = "Software\\Wow6432Node\\Velmora\\" + product;
  values.push_back({key, "CurVer", version});
  values.push_back({key + "\\" + version, "ExePath", exePath});
}

// A stand-in for a host executable, so the folder looks installed.
void WriteExecutable(Machine& machine, const std::string& folder, const std::string& name) {
  // The folder constants are UTF-8, so the folder is converted to a GBK machine path before the
  // file name is appended; the file holds just the two bytes MZ.
  WriteMachineFile(machine, GbkFromUtf8(folder) + name, "MZ");
}

}  // namespace

std::vector<WineRegistryValue> ProductKeys() {
  std::vector<WineRegistryValue> keys;
  // Three products with two values each give six registry values; the executable paths stay UTF-8,
  // like the folder constants.
  AddProduct(keys, "ZKPM2006_SZ", "6.0", std::string(k2006Folder) + "ZKPM2006.exe");
  AddProduct(keys, "ZKPM2016_SZ", "16.3", std::string(k2016Folder) + "ZKPM2016.exe");
  AddProduct(keys, "ZKPM2013_SZJSYH", "13.1", std::string(k2013Folder) + "ZKPM2013.exe");
  return keys;
}

// The folder is made first; CreateAlways replaces an existing file, and the call throws if the
// open fails or fewer bytes are written than given.
void WriteMachineFile(Machine& machine, const std::string& path, const std::string& bytes) {
  machine.ForceDirectories(ExtractFilePath(path));
  auto file = machine.OpenFile(path, FileAccess::Write, kShareNone, FileDisposition::CreateAlways);
  if (!file || file->Write(bytes.data(), static_cast<int64_t>(bytes.size())) !=
                   static_cast<int64_t>(bytes.size()))
    throw Exception("cannot write " + path);
}

void MakeLegacyInstallation(Machine& machine, int materials) {
  WriteExecutable(machine, k2006Folder, "ZKPM2006.exe");
  const std::string folder = GbkFromUtf8(k2006Folder);
  // One database named relative to the installation, one by its full path.
  const std::string building = Gbk("定额库\\深圳市建筑工程消耗量定额2003.mdb");
  const std::string bill = folder + Gbk("清单库\\深圳市工程量清单计价2003.mdb");
  // The database is written at the folder plus the relative name, while the INI's Source keeps
  // only the relative part.
  WriteLegacyDatabase(machine, folder + building, kLegacyLibraryId, Catalogue(0, materials));
  // The bill library holds a fifth as many materials: 3000 give 600.
  WriteLegacyDatabase(machine, bill, kLegacyBillLibraryId, Catalogue(0, materials / 5));
  // The settings file is GBK with CRLF line ends, one section per database, each with a Name and a
  // Source.
  WriteMachineFile(machine, folder + "DekSetUp.ini",
                   Gbk("[建筑工程]\r\nName=深圳市建筑工程消耗量定额(2003)\r\nSource=") + building +
                       Gbk("\r\n\r\n[工程量清单]\r\nName=深圳市工程量清单计价(2003)\r\nSource=") +
                       bill + "\r\n");
}

void MakeQuotaInstallation(Machine& machine, int materials) {
  WriteExecutable(machine, k2016Folder, "ZKPM2016.exe");
  const std::string libraries = GbkFromUtf8(k2016Libraries);
  WriteQuotaLibrary(machine, libraries + Gbk("深圳市建筑工程消耗量定额(2016).Dek"),
                    kBuildingLibraryId, Gbk("深圳市建筑工程消耗量定额(2016)"),
                    Catalogue(0, materials));
  // The installation library shares the first materials and has its own.
  const int shared = materials * 2 / 5;
  // With 3000 materials, shared is 1200, taken from the start of the catalogue, as in the building
  // library.
  std::vector<Material> installation = Catalogue(0, shared);
  // Own materials come from catalogue index 5000 onward, 3000 * 3 / 7 = 1285 of them; Catalogue
  // numbers them from 1, so adding shared continues the ids at 1201 up to 2485.
  for (Material& m : Catalogue(5000, materials * 3 / 7)) {
    m.id += shared;
    installation.push_back(std::move(m));
  }
  WriteQuotaLibrary(machine, libraries + Gbk("深圳市安装工程消耗量定额(2016).Dek"),
                    kInstallationLibraryId, Gbk("深圳市安装工程消耗量定额(2016)"), installation);
}

void MakePluginInstallation(Machine& machine, const fs::path& pluginUnixPath) {
  WriteExecutable(machine, k2013Folder, "ZKPM2013.exe");
  const std::string folder = GbkFromUtf8(k2013Folder);
  // The settings text is GBK with CRLF line ends; only the SoftVersionName value holds non-ASCII
  // text.
  WriteMachineFile(machine, folder + "velmora.ini",
                   "[AppConfig]\r\nUseNewVerXXJ=1\r\nNeedNotBPLWhenImpXXJ=1\r\nSoftVersionName=" +
                       Gbk("Zenvo2013 深圳市建设工程计价") + "\r\n");
  // The plug-in is read in binary from the host path and copied byte for byte into the FunPlugins
  // folder; an unreadable host file throws before anything is written there.
  std::ifstream in(pluginUnixPath, std::ios::binary);
  if (!in) throw Exception("cannot read the demo plug-in " + GbkFromUtf8(pluginUnixPath.string()));
  const std::string plugin((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WriteMachineFile(machine, folder + "FunPlugins\\XXJEditorDLL.dll", plugin);
}

}  // namespace xxj::xxjdemo
