#include "app/PackageExtraction.h"

#include "app/Payload.h"
#include "app/PublisherTrust.h"
#include "platform/FileStream.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"
#include "support/services/Leftovers.h"
#include "support/services/Trace.h"

namespace xxj {

namespace {

// Writes one record into a new file; a failure removes what was written, so
// no package is ever left half-made.
void ExtractRecord(Machine& machine, TStream& installer, const PayloadRecord& record,
                   const std::string& path) {
  try {
    TFileStream file(machine, path, kFmCreate);
    CopyPayloadRecord(installer, record, file);
  } catch (...) {
    machine.DeleteFile(path);
    throw;
  }
}

void RemoveLeftFolder(Machine& machine, const std::string& folder) {
  if (!machine.DirectoryExists(folder)) return;
  DeleteFolderTree(machine, folder, false);
  if (!machine.DirectoryExists(folder)) TraceLine(machine, Gbk("删除遗留文件夹：") + folder);
}

}  // namespace

std::string PrepareTempFolder(Machine& machine) {
  const std::string temp = GetTempDirectory(machine);
  machine.SetFileAttributes(temp, kFileAttributeArchive);
  std::string base = temp + "xxjInstal";
  // A folder an earlier run left behind goes first, unless an installer that
  // still runs works in it; one that stays gives way to the next name:
  // xxjInstal1, xxjInstal12, xxjInstal123, ... Such a numbered folder goes
  // too once its owner is gone, so a killed run leaves nothing for ever.
  if (FolderOwnerOf(machine, base) != FolderOwner::Running) RemoveLeftFolder(machine, base);
  for (int n = 1; machine.DirectoryExists(base); ++n) {
    base += std::to_string(n);
    if (FolderOwnerOf(machine, base) == FolderOwner::Gone) RemoveLeftFolder(machine, base);
  }
  std::string folder = base + "\\";
  if (!machine.ForceDirectories(folder)) {
    folder = "C:\\xxjInstal\\";
    if (!machine.ForceDirectories(folder)) {
      folder = "D:\\xxjInstal\\";
      machine.ForceDirectories(folder);
    }
  }
  if (!machine.DirectoryExists(folder)) {
    throw Exception(Gbk("请确认文件夹") + folder + Gbk("可写！"));
  }
  MarkFolderOwner(machine, folder);
  machine.SetFileAttributes(folder, kFileAttributeHidden);
  return folder;
}

void ExtractPackages(Machine& machine, const std::string& exePath, const std::string& folder,
                     std::vector<std::string>& list) {
  // Messages name the installer as its user knows it: by its Linux path
  // when it lies outside the prefix's drives.
  const std::string shownPath = machine.ShownPath(exePath);
  TFileStream installer(machine, exePath, kFmOpenRead | kFmShareDenyWrite);
  const PayloadLayout layout = ReadPayloadLayout(installer, shownPath);
  VerifyPayloadDigests(installer, layout, shownPath);
  CheckPublisher(installer, layout, shownPath);
  list.clear();
  for (const PayloadRecord& record : layout.packages) {
    const std::string path = NewPackageFileName(machine, folder);
    ExtractRecord(machine, installer, record, path);
    list.push_back(path);
  }
  ExtractRecord(machine, installer, layout.ini, folder + kPayloadIniFileName);
}

std::string NewPackageFileName(Machine& machine, const std::string& folder) {
  std::string name;
  do {
    name = folder + NewGuidString(machine) + ".xxj";
  } while (machine.FileExists(name));
  return name;
}

}  // namespace xxj
