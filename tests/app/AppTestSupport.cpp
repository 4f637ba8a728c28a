#include "AppTestSupport.h"

#include <algorithm>

#include "app/Payload.h"
#include "filedb/MemStream.h"
#include "package/uVelFile.h"
#include "platform/FileStream.h"
#include "support/Errors.h"
#include "support/TextEncoding.h"
#include "testutil/TempFolder.h"

namespace xxj::testing {

AppMachine::AppMachine(Machine& inner) : inner_(inner) {}

std::unique_ptr<FileHandle> AppMachine::OpenFile(const std::string& path, FileAccess access,
                                                 uint32_t share, FileDisposition disposition,
                                                 std::string* error) {
  return inner_.OpenFile(path, access, share, disposition, error);
}
uint32_t AppMachine::GetFileAttributes(const std::string& p) { return inner_.GetFileAttributes(p); }
bool AppMachine::SetFileAttributes(const std::string& p, uint32_t a) {
  return inner_.SetFileAttributes(p, a);
}
bool AppMachine::FileExists(const std::string& p) { return inner_.FileExists(p); }
bool AppMachine::DirectoryExists(const std::string& p) { return inner_.DirectoryExists(p); }
bool AppMachine::CopyFile(const std::string& s, const std::string& t, bool f) {
  return inner_.CopyFile(s, t, f);
}
bool AppMachine::MoveFile(const std::string& s, const std::string& t, bool r) {
  return inner_.MoveFile(s, t, r);
}
bool AppMachine::DeleteFile(const std::string& p) { return inner_.DeleteFile(p); }
bool AppMachine::CreateDirectory(const std::string& p) { return inner_.CreateDirectory(p); }
bool AppMachine::RemoveDirectory(const std::string& p) { return inner_.RemoveDirectory(p); }
bool AppMachine::ForceDirectories(const std::string& p) {
  if (std::find(unwritableFolders.begin(), unwritableFolders.end(), p) != unwritableFolders.end()) {
    return false;
  }
  return inner_.ForceDirectories(p);
}
bool AppMachine::FlushDirectory(const std::string& p) { return inner_.FlushDirectory(p); }
std::vector<FindData> AppMachine::FindFiles(const std::string& p) { return inner_.FindFiles(p); }
std::string AppMachine::FullPath(const std::string& p) { return inner_.FullPath(p); }
std::string AppMachine::ToUnixPath(const std::string& p) { return inner_.ToUnixPath(p); }
std::string AppMachine::FromUnixPath(const std::string& p) { return inner_.FromUnixPath(p); }
std::unique_ptr<RegistryKey> AppMachine::OpenRegistryKey(RegistryHive h, const std::string& k,
                                                         RegistryView v) {
  return inner_.OpenRegistryKey(h, k, v);
}
std::unique_ptr<DynamicLibrary> AppMachine::LoadLibrary(const std::string& p, std::string* e) {
  return inner_.LoadLibrary(p, e);
}
bool AppMachine::ShellOpen(const std::string& p) { return inner_.ShellOpen(p); }
bool AppMachine::SendTrace(const std::u16string& t) { return inner_.SendTrace(t); }
bool AppMachine::TraceViewerPresent() { return inner_.TraceViewerPresent(); }
uint32_t AppMachine::TickCount() { return inner_.TickCount(); }
std::array<uint8_t, 16> AppMachine::NewGuid() { return inner_.NewGuid(); }

AppPrefix::AppPrefix() : machine(prefix.GetMachine()), scope_(machine) {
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
  const std::string image = "MZ" + std::string(98, '\x90');
  installer.WriteBuffer(image.data(), static_cast<int64_t>(image.size()));
  PayloadWriter writer(installer);
  for (const std::string& package : packages) {
    TMemStream bytes;
    bytes.WriteBuffer(package.data(), static_cast<int64_t>(package.size()));
    writer.AddPackage(bytes);
  }
  writer.Finish(iniText);
  return BytesOf(installer);
}

std::vector<std::string> FolderEntries(const std::string& windowsFolder) {
  std::vector<std::string> names;
  for (const FindData& entry : CurrentMachine().FindFiles(windowsFolder + "*.*")) {
    if (entry.name != "." && entry.name != "..") names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadWindowsFile(const std::string& windowsPath) {
  return TempFolder::ReadFile(CurrentMachine().ToUnixPath(windowsPath));
}

RecordingEngines::RecordingEngines() : scope_(*this) {}

void RecordingEngines::MaybeFail(const std::string& folder) const {
  for (const std::string& failing : failingFolders) {
    if (folder.rfind(failing, 0) == 0) throw Exception("engine failed in " + failing);
  }
}

bool RecordingEngines::ImportIntoLegacyInstall(TdmDek& dataModule, TXxjFile&,
                                               const std::string& installFolder, ReportLines&,
                                               const std::string& editionLabel) {
  calls.push_back({"legacy", installFolder, editionLabel});
  if (onLegacy) onLegacy(dataModule);
  MaybeFail(installFolder);
  return legacyResult;
}

bool RecordingEngines::ImportIntoQuotaLibraries(const std::string&,
                                                const std::string& libraryFolder,
                                                std::string& report) {
  calls.push_back({"libraries", libraryFolder, report});
  MaybeFail(libraryFolder);
  report = librariesText;
  return librariesResult;
}

bool RecordingEngines::ImportThroughEditorPlugin(const std::string&,
                                                 const std::string& hostFolder,
                                                 const std::string& libraryFolder) {
  calls.push_back({"plugin", libraryFolder, hostFolder});
  MaybeFail(hostFolder);
  return pluginResult;
}

}  // namespace xxj::testing
