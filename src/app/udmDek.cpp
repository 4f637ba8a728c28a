#include "app/udmDek.h"

#include <memory>

#include "app/ImportEngines.h"
#include "app/UFrmMain.h"
#include "package/LoadedPackage.h"
#include "platform/IniFile.h"
#include "platform/Machine.h"
#include "support/Errors.h"
#include "support/FileRoutines.h"
#include "support/LibraryId.h"
#include "support/MessageDialog.h"
#include "support/TextEncoding.h"
#include "support/TextRoutines.h"
#include "support/Trace.h"

namespace xxj {

namespace {

TdmDek* gDataModule = nullptr;

// The product key every installer probes, whatever its INI text names.
const char kFixedProductKey[] = "\\SOFTWARE\\Velmora\\ZKPM2013_SZJSYH\\";
// One value per product variant, each naming a version subkey.
const char* const kVersionValueNames[] = {"CurVer",       "CurNetVer", "CurProVer",
                                          "CurNetProVer", "CurCloVer", "CurNetCloVer"};
constexpr int kVersionValueCount = 6;

// The caption prefix "正在导入：" the run puts before the remark: ten bytes.
constexpr size_t kImportingCaptionBytes = 10;

// The folders as one text, each ended by CR LF, as the trace shows lists.
std::string ListText(const std::vector<std::string>& folders) {
  std::string text;
  for (const std::string& folder : folders) text += folder + "\r\n";
  return text;
}

// The package's remark as the run put it into the main window's caption.
std::string RemarkFromCaption() {
  const Tfrmmain* window = MainWindow();
  if (window == nullptr || window->Caption().size() <= kImportingCaptionBytes) return {};
  return window->Caption().substr(kImportingCaptionBytes);
}

// The package name as the header holds it, cut before its first "{".
std::string PackageNameOf(const PackageHeader& header) {
  const std::string name = header.Name();
  return name.substr(0, name.find('{'));
}

void SetImportSettings(TdmDek& dm, const TLoadedPackage& package, bool writePrices,
                       bool withDescriptions, int32_t supplementMode, double lowerBound,
                       double upperBound) {
  dm.StartDate = package.StartDate();
  dm.EndDate = package.EndDate();
  if (lowerBound > dm.StartDate) dm.StartDate = lowerBound;
  if (upperBound < dm.EndDate && upperBound > dm.StartDate) dm.EndDate = upperBound;
  dm.WritePrices = writePrices;
  dm.WithDescriptions = withDescriptions;
  dm.SupplementMode = supplementMode;
  dm.PackageName = PackageNameOf(package.Header());
  dm.PackageLibraryId = NormalizeLibraryId(package.Header().LibraryId());
}

void TraceImportError(const TdmDek& dm, const Exception& error) {
  TraceLine(Gbk("导入") + dm.PackageName + Gbk("异常：") + error.Message());
}

// An installation whose route raised: none of its libraries took the prices,
// unless the error was the silent abort of a package without prices.
void InstallationFailed(const TdmDek& dm, const Exception& error, const std::string& folder,
                        LibraryOutcomes& outcomes) {
  TraceImportError(dm, error);
  if (dynamic_cast<const EAbort*>(&error) != nullptr) return;
  outcomes.push_back(NotWritten(folder, Gbk("导入出错：") + error.Message()));
}

// One report line for every library of outcomes, from first on, that was not
// written.
void AddNotWrittenLines(ReportLines& report, const LibraryOutcomes& outcomes, size_t first) {
  for (size_t i = first; i < outcomes.size(); ++i) {
    if (outcomes[i].result == LibraryOutcome::Result::NotWritten)
      report.push_back(NotWrittenLine(outcomes[i]));
  }
}

// 2006 stage: the named legacy installation, or every one discovery finds.
bool ImportIntoLegacyEdition(TdmDek& dm, TLoadedPackage& package, ReportLines& report,
                             const std::string& legacyFolder, LibraryOutcomes& outcomes) {
  ImportEngines& engines = CurrentImportEngines();
  bool success = false;
  TraceLine(Gbk("06版路径") + legacyFolder);
  if (!legacyFolder.empty()) {
    const size_t first = outcomes.size();
    success = engines.ImportIntoLegacyInstall(dm, package, legacyFolder, report, "", outcomes);
    AddNotWrittenLines(report, outcomes, first);
    return success;
  }
  TraceLine(Gbk("取得06版安装路径"));
  dm.DiscoverInstallations();
  TraceLine(Gbk("06版安装目录个数") + std::to_string(dm.LegacyInstallFolders.size()));
  TraceLine(ListText(dm.LegacyInstallFolders));
  TraceLine(Gbk("产品数量") + std::to_string(dm.LegacyInstallFolders.size()));
  for (const std::string& folder : dm.LegacyInstallFolders) {
    const size_t first = outcomes.size();
    try {
      if (Tfrmmain* window = MainWindow()) window->AppendStatus(Gbk("导入数据到2006版"), true);
      success |=
          engines.ImportIntoLegacyInstall(dm, package, folder, report, "Zenvo2006", outcomes);
    } catch (const Exception& error) {
      InstallationFailed(dm, error, folder, outcomes);
    }
    AddNotWrittenLines(report, outcomes, first);
  }
  return success;
}

const char* EditionWord(const std::string& folder) {
  if (folder.find("2012") != std::string::npos) return "2012";
  if (folder.find("2016") != std::string::npos) return "2016";
  return "2013";
}

// Later editions: the quota-library engine unless the installation takes the
// new price format, then the plug-in route, each installation on its own.
// success carries the 2006 stage's result in and the whole call's out. A
// plug-in route the installation does not use counts for nothing.
bool ImportIntoLaterEditions(TdmDek& dm, TLoadedPackage& package, ReportLines& report, bool success,
                             LibraryOutcomes& outcomes) {
  ImportEngines& engines = CurrentImportEngines();
  std::string edition = "2012";
  TraceLine(Gbk("12版/13版安装目录个数：") + std::to_string(dm.InstallFolders.size()));
  TraceLine(ListText(dm.InstallFolders));
  for (const std::string& folder : dm.InstallFolders) {
    const size_t first = outcomes.size();
    const std::string libraryFolder = folder + Gbk("..\\深圳\\定额库\\");
    try {
      edition = EditionWord(folder);
      if (Tfrmmain* window = MainWindow()) {
        window->AppendStatus(Gbk("导入数据到") + edition + Gbk("版"), true);
      }
      const std::string shownFolder = ReplaceAll(folder, "\\Bin", Gbk("\\深圳\\定额库"));
      if (!UsesNewPriceFormat(folder)) {
        std::string output;
        success |= engines.ImportIntoQuotaLibraries(package, libraryFolder, output, outcomes);
        report.push_back(edition + Gbk("版路径“") + shownFolder + Gbk("”下的定额库:") + "\r\n" +
                         output);
      } else {
        report.push_back(edition + Gbk("版路径“") + shownFolder + Gbk("”下相应定额库"));
      }
      const PluginResult plugin = engines.ImportThroughEditorPlugin(package, folder, libraryFolder);
      if (plugin.end == PluginResult::End::Imported) {
        success = true;
        outcomes.push_back({libraryFolder, LibraryOutcome::Result::Written, {}});
      } else if (plugin.end == PluginResult::End::NotImported) {
        outcomes.push_back(NotWritten(libraryFolder, plugin.reason));
      }
    } catch (const Exception& error) {
      InstallationFailed(dm, error, libraryFolder, outcomes);
    }
    AddNotWrittenLines(report, outcomes, first);
  }
  TraceLine(edition + Gbk("版结束"));
  if (!dm.InstallFolders.empty() && !success) {
    report.push_back(edition + Gbk("版价格文件") + ExtractFileName(package.Path()) +
                     Gbk("导入失败。"));
  }
  return success;
}

bool ImportOpenPackage(TdmDek& dm, const std::string& packagePath, ReportLines& report,
                       bool writePrices, bool withDescriptions, int32_t supplementMode,
                       double lowerBound, double upperBound, const std::string& legacyFolder,
                       LibraryOutcomes& outcomes) {
  // Opened once; every route and library shares it, and it is closed before
  // the package file is deleted.
  TLoadedPackage package(packagePath);
  bool success = false;
  {
    struct StageEnd {
      ~StageEnd() { TraceLine(Gbk("06版结束")); }
    } stageEnd;
    SetImportSettings(dm, package, writePrices, withDescriptions, supplementMode, lowerBound,
                      upperBound);
    success = ImportIntoLegacyEdition(dm, package, report, legacyFolder, outcomes);
  }
  return ImportIntoLaterEditions(dm, package, report, success, outcomes);
}

}  // namespace

bool ImportPackage(const std::string& packagePath, ReportLines* report, bool writePrices,
                   bool withDescriptions, int32_t supplementMode, double lowerBound,
                   double upperBound, const std::string& legacyFolder, LibraryOutcomes* outcomes) {
  Machine& machine = CurrentMachine();
  if (!machine.FileExists(packagePath)) return false;
  bool result = false;
  try {
    TdmDek& dm = DataModuleOrNew();
    ReportLines ownReport;
    ReportLines& lines = report != nullptr ? *report : ownReport;
    LibraryOutcomes ownOutcomes;
    const bool success = ImportOpenPackage(dm, packagePath, lines, writePrices, withDescriptions,
                                           supplementMode, lowerBound, upperBound, legacyFolder,
                                           outcomes != nullptr ? *outcomes : ownOutcomes);
    result = success;
    if (report != nullptr) {
      if (!success) lines.push_back("  " + RemarkFromCaption() + Gbk("本机没有安装相应的定额库"));
    } else {
      MessageDialog(success ? Gbk("本机安装的相应定额库导入信息成功！") + JoinReport(&lines)
                            : Gbk("本机没有安装相应的定额库，导入终止！"),
                    Gbk("安装完成"), kMbOk);
    }
  } catch (const EAbort&) {
    // Its message was shown where it was raised.
  } catch (const Exception& error) {
    MessageDialog(Gbk("导入信息价失败：") + error.Message(), Gbk("提示"),
                  kMbOk | kMbIconInformation);
  }
  if (machine.FileExists(packagePath)) machine.DeleteFile(packagePath);
  return result;
}

std::string JoinReport(const ReportLines* report) {
  if (report == nullptr || report->empty()) return {};
  std::string text = "\r";
  for (const std::string& line : *report) text += line + "\r";
  return text;
}

bool UsesNewPriceFormat(const std::string& installFolder) {
  return IniFile(installFolder + "velmora.ini").ReadInteger("AppConfig", "UseNewVerXXJ", 0) == 1;
}

void TdmDek::DiscoverInstallations() {
  LegacyInstallFolders.clear();
  InstallFolders.clear();
  const IniFile ini(TempFolder + "2006ExeRegPath.ini");
  for (const std::string& name : ini.KeyNames("ExeRegPath")) {
    if (UpperAscii(name).rfind("EXEREGPATH", 0) != 0) continue;
    const std::string productKey = ini.ReadString("ExeRegPath", name, "");
    if (productKey.empty()) continue;
    for (int j = 0; j < kVersionValueCount; ++j) ProbeProductKey(j, productKey);
  }
  for (int j = 0; j < kVersionValueCount; ++j) ProbeProductKey(j, kFixedProductKey);
}

void TdmDek::ProbeProductKey(int valueIndex, const std::string& productKey) {
  if (valueIndex < 0 || valueIndex >= kVersionValueCount) return;
  Machine& machine = CurrentMachine();
  std::string versionKey;
  {
    const auto key =
        machine.OpenRegistryKey(RegistryHive::LocalMachine, productKey, RegistryView::Bits32);
    if (key == nullptr) return;
    versionKey = productKey + key->ReadString(kVersionValueNames[valueIndex]);
  }
  const auto version =
      machine.OpenRegistryKey(RegistryHive::LocalMachine, versionKey, RegistryView::Bits32);
  if (version == nullptr) return;
  const std::string exePath = version->ReadString("ExePath");
  std::string folder = ExtractFilePath(exePath);
  if (folder.empty() || !machine.DirectoryExists(folder)) return;
  if (folder.back() != '\\') folder += '\\';
  if (productKey.find("ZKPM2006") != std::string::npos) {
    LegacyInstallFolders.push_back(folder);
  } else {
    InstallFolders.push_back(folder);
  }
}

TdmDek* DataModule() {
  return gDataModule;
}

TdmDek& DataModuleOrNew() {
  // Lives until the program ends, as the application's own module does.
  static std::unique_ptr<TdmDek> owned;
  if (gDataModule == nullptr) {
    owned = std::make_unique<TdmDek>();
    gDataModule = owned.get();
  }
  return *gDataModule;
}

ScopedDataModule::ScopedDataModule(TdmDek& module) : previous_(gDataModule) {
  gDataModule = &module;
}

ScopedDataModule::~ScopedDataModule() {
  gDataModule = previous_;
}

}  // namespace xxj
