#include "import/EditorPluginImport.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "import/LibraryKeeper.h"
#include "package/LoadedPackage.h"
#include "platform/IniFile.h"
#include "platform/Machine.h"
#include "platform/PluginAbi.h"
#include "support/base/TextEncoding.h"
#include "support/base/TextRoutines.h"
#include "support/services/FileRoutines.h"
#include "support/services/MessageDialog.h"
#include "support/services/Trace.h"

namespace xxj {

namespace {

// The plug-in's export: application object, package path, quota library
// folder (both GBK Windows paths); non-zero for success.
using ImportXXJFunction = uint8_t(XXJ_WINAPI*)(void* application, const char* packagePath,
                                               const char* libraryFolder);

// Where an outdated 2016 edition is sent for its update.
constexpr const char* kUpdateSite = "https://update.example.com/";

// The host's ".bpl" libraries copied beside the program for the plug-in's
// sake, removed again when the call is over, also after an error. A file the
// program's folder already holds is left alone: it is not ours to replace
// or remove.
class BplCopies {
 public:
  BplCopies(Machine& machine, const std::string& hostFolder, const std::string& programFolder)
      : machine_(machine) {
    std::vector<std::string> libraries;
    FindFiles(machine, hostFolder, ".bpl", libraries, false);
    for (const std::string& library : libraries) {
      const std::string copy = programFolder + ExtractFileName(library);
      if (machine_.FileExists(copy)) continue;
      if (machine_.CopyFile(library, copy, true)) copies_.push_back(copy);
    }
  }
  ~BplCopies() {
    for (const std::string& copy : copies_) machine_.DeleteFile(copy);
  }
  BplCopies(const BplCopies&) = delete;
  BplCopies& operator=(const BplCopies&) = delete;

 private:
  Machine& machine_;
  std::vector<std::string> copies_;
};

PluginResult NotImported(std::string code, std::string reason) {
  return {PluginResult::End::NotImported, std::move(reason), std::move(code)};
}

}  // namespace

PluginResult ImportThroughEditorPlugin(Machine& machine, UserInterface& ui,
                                       const std::string& packagePath,
                                       const std::string& hostFolder,
                                       const std::string& libraryFolder, bool dryRun) {
  const IniFile config(machine, hostFolder + "velmora.ini");
  const std::string section = "AppConfig";
  if (config.ReadInteger(section, "UseNewVerXXJ", 0) != 1) return {};
  const bool noCopies = config.ReadInteger(section, "NeedNotBPLWhenImpXXJ", 0) == 1;
  if (PosText("2016", config.ReadString(section, "SoftVersionName", ""), false) > 0 &&
      config.ReadInteger(section, "CanImpXXJ2018New", 0) != 1) {
    if (!dryRun)
      ShowMessageDialog(&ui,
                        Gbk("您使用的Zenvo2016版不是最新版本，请登录") + kUpdateSite +
                            Gbk("升级为最新版本！") + "\r\n" + Gbk("升级后再重新导入信息价！"),
                        Gbk("提示"), kMbIconInformation);
    return NotImported("host-too-old", Gbk("计价软件不是最新版本，插件不接受信息价"));
  }
  const std::string plugin = hostFolder + "FunPlugins\\XXJEditorDLL.dll";
  if (!machine.FileExists(plugin)) return NotImported("plugin-missing", Gbk("找不到插件 ") + plugin);
  if (dryRun) return {PluginResult::End::Ready, {}, {}};

  const std::string programFolder = ApplicationFolder(machine);
  std::unique_ptr<BplCopies> copies;
  if (!noCopies && !SameTextTrimmed(hostFolder, programFolder))
    copies = std::make_unique<BplCopies>(machine, hostFolder, programFolder);

  std::string reason;
  const std::unique_ptr<DynamicLibrary> library = machine.LoadLibrary(plugin, &reason);
  if (!library) {
    // A plug-in built for another system: the prices do not reach this
    // installation, and the trace is the one place that says why.
    TraceLine(machine, plugin + Gbk(" 无法加载：") + reason);
    return NotImported("plugin-not-loadable", plugin + Gbk(" 无法加载：") + reason);
  }
  const auto importXXJ = reinterpret_cast<ImportXXJFunction>(library->Symbol("ImportXXJ"));
  if (!importXXJ) {
    TraceLine(machine, plugin + Gbk(" 没有导出 ImportXXJ"));
    return NotImported("plugin-not-loadable", plugin + Gbk(" 没有导出 ImportXXJ"));
  }
  if (importXXJ(&ui, packagePath.c_str(), libraryFolder.c_str()) == 0)
    return NotImported("plugin-refused", Gbk("插件导入失败"));
  return {PluginResult::End::Imported, {}, {}};
}

bool TEditorPluginRoute::Import(TLoadedPackage& package, const TImportSettings& settings,
                                const TInstallation& installation, RouteOutput& output) {
  const std::string libraryFolder = QuotaLibraryFolder(installation.folder);
  const PluginResult result = ImportThroughEditorPlugin(
      machine_, ui_, package.Path(), installation.folder, libraryFolder, settings.DryRun);
  switch (result.end) {
    case PluginResult::End::NotConfigured:
      return false;
    case PluginResult::End::Ready:
      // What the plug-in would change is its own business: no counts.
      output.outcomes.push_back({libraryFolder, LibraryOutcome::Result::Written, {}, {}, {}});
      return true;
    case PluginResult::End::Imported:
      if (keeper_ != nullptr) keeper_->HandedToPlugin(libraryFolder);
      output.outcomes.push_back({libraryFolder, LibraryOutcome::Result::Written, {}, {}, {}});
      return true;
    case PluginResult::End::NotImported:
      output.outcomes.push_back(NotWritten(libraryFolder, result.code, result.reason));
      return false;
  }
  return false;
}

}  // namespace xxj
