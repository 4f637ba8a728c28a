/*
 * Implements the test machine's overrides, package and installer bytes built in memory, folder
 * helpers and routes that follow a script. AppMachine checks its test-chosen lists in
 * ForceDirectories, NewGuid and OpenFile before passing the call on to MachineWrapper, and wraps
 * each file it opens in a BudgetedFile. The three Route objects in RecordingRoutes share their
 * owner's scripted answers and its calls list. Each Import records a Call and may then throw
 * through MaybeFail.
 */
#include "AppTestSupport.h"

#include <algorithm>

#include "app/Payload.h"
#include "filedb/MemStream.h"
#include "package/uVelFile.h"
#include "platform/FileStream.h"
#include "platform/OsReasons.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "testutil/BudgetedFile.h"
#include "testutil/TempFolder.h"

namespace xxj::testing {

bool AppMachine::ForceDirectories(const std::string& p) {
  // The match is on the whole string, so a folder below an unwritable folder is not refused by
  // this check.
  if (std::find(unwritableFolders.begin(), unwritableFolders.end(), p) != unwritableFolders.end()) {
    return false;
  }
  return MachineWrapper::ForceDirectories(p);
}
std::array<uint8_t, 16> AppMachine::NewGuid() {
  // Queued GUIDs come first; once the queue is empty, each call falls back to the wrapped machine.
  if (guids.empty()) return MachineWrapper::NewGuid();
  const std::array<uint8_t, 16> guid = guids.front();
  guids.pop_front();
  return guid;
}

std::unique_ptr<FileHandle> AppMachine::OpenFile(const std::string& path, FileAccess access,
                                                 uint32_t share, FileDisposition disposition,
                                                 std::string* error) {
  // Opens for reading skip this check. rfind(folder, 0) == 0 is a case-sensitive starts-with test,
  // so "C:\ro\" also refuses "C:\ro\sub\x.Dek".
  if (access != FileAccess::Read) {
    for (const std::string& folder : readOnlyFolders) {
      if (path.rfind(folder, 0) == 0) {
        if (error != nullptr) *error = OsReasonText(OsFailure::AccessDenied);
        return nullptr;
      }
    }
  }
  auto file = MachineWrapper::OpenFile(path, access, share, disposition, error);
  if (file == nullptr) return nullptr;
  // Every file that opens, including files opened for reading, is wrapped with the machine's
  // writeBudget.
  return std::make_unique<BudgetedFile>(std::move(file), writeBudget);
}

// prefix is declared before machine, so it already exists when its machine is taken here. The
// .keep files create the temp and inst folders that the default tempPath and executablePath point
// into.
AppPrefix::AppPrefix() : machine(prefix.GetMachine()) {
  prefix.WriteFile("temp/.keep", "");
  prefix.WriteFile("inst/.keep", "");
}

std::string PackageBytes(const PackageSpec& spec) {
  PackageHeader header;
  header.SetKind(kXxjPackageKind);
  header.SetName(Gbk(spec.name));
  header.SetRemark(Gbk(spec.remark));
  header.SetLibraryId(spec.libraryId);
  header.SetStartDate(spec.startDate);
  header.SetEndDate(spec.endDate);
  // Only the fixed-size header is returned, so the package has no entries.
  return std::string(reinterpret_cast<const char*>(header.Bytes()), kPackageHeaderSize);
}

namespace {

std::string BytesOf(TMemStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<size_t>(stream.Size()));
}

}  // namespace

std::string InstallerBytes(const std::vector<std::string>& packages, const std::string& iniText) {
  TMemStream installer;
  // "MZ" plus 98 filler bytes makes a 100-byte image, so the payload starts at offset 100.
  const std::string image = "MZ" + std::string(98, '\x90');
  installer.WriteBuffer(image.data(), static_cast<int64_t>(image.size()));
  PayloadWriter writer(installer);
  for (const std::string& package : packages) {
    TMemStream bytes;
    bytes.WriteBuffer(package.data(), static_cast<int64_t>(package.size()));
    // Each package is copied into its own stream and added in the order given.
    writer.AddPackage(bytes);
  }
  // Finish runs once, after all the packages, and writes the INI text into the payload.
  writer.Finish(iniText);
  return BytesOf(installer);
}

std::vector<std::string> FolderEntries(Machine& machine, const std::string& windowsFolder) {
  std::vector<std::string> names;
  for (const FindData& entry : machine.FindFiles(windowsFolder + "*.*")) {
    // FindFiles lists the dot entries too. Sorting makes comparisons independent of listing order.
    if (entry.name != "." && entry.name != "..") names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadWindowsFile(Machine& machine, const std::string& windowsPath) {
  // The file is read through the prefix's Unix path, not through the machine, so the budget and
  // the read-only folders do not apply.
  return TempFolder::ReadFile(machine.ToUnixPath(windowsPath));
}

RecordingRoutes::RecordingRoutes() = default;

void RecordingRoutes::MaybeFail(const std::string& folder) const {
  for (const std::string& failing : failingFolders) {
    // The first entry that the folder starts with supplies the error text.
    if (folder.rfind(failing, 0) == 0) throw Exception("engine failed in " + failing);
  }
}

bool RecordingRoutes::Route::Import(TLoadedPackage&, const TImportSettings& settings,
                                    const TInstallation& installation, RouteOutput& output) {
  RecordingRoutes& r = owner_;
  // The legacy route records the installation folder and edition label. It calls onLegacy before
  // MaybeFail, so a test sees the settings even when the call then throws.
  if (engine_ == "legacy") {
    r.calls.push_back({engine_, installation.folder, installation.editionLabel});
    if (r.onLegacy) r.onLegacy(settings);
    r.MaybeFail(installation.folder);
    return r.legacyResult;
  }
  const std::string libraryFolder = QuotaLibraryFolder(installation.folder);
  if (engine_ == "libraries") {
    // The output text is recorded as it was before the route filled it, which is how a test can
    // check that it was cleared.
    r.calls.push_back({engine_, libraryFolder, output.text});
    r.MaybeFail(libraryFolder);
    output.text = r.librariesText;
    LibraryOutcomes added = r.librariesOutcomes;
    // A non-empty per-call queue takes precedence: each call consumes one entry. After the queue
    // runs dry, calls fall back to librariesOutcomes.
    if (!r.librariesOutcomesByCall.empty()) {
      added = std::move(r.librariesOutcomesByCall.front());
      r.librariesOutcomesByCall.pop_front();
    }
    // Outcomes are appended rather than replaced, so they accumulate over the installations of one
    // run.
    output.outcomes.insert(output.outcomes.end(), added.begin(), added.end());
    return r.librariesResult;
  }
  r.calls.push_back({engine_, libraryFolder, installation.folder});
  r.MaybeFail(installation.folder);
  // Only NotImported adds a refusal outcome. NotConfigured adds nothing, and both return false.
  if (r.pluginResult == PluginResult::End::NotImported)
    output.outcomes.push_back(NotWritten(libraryFolder, "plugin-refused", "refused"));
  return r.pluginResult == PluginResult::End::Imported;
}

}  // namespace xxj::testing
