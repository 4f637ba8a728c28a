#include "support/services/FileReplacement.h"

#include <memory>
#include <utility>

#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/services/FileRoutines.h"
#include "support/services/Leftovers.h"

namespace xxj {

namespace {

void FlushFile(Machine& machine, const std::string& fileName) {
  std::string reason;
  const std::unique_ptr<FileHandle> file = machine.OpenFile(
      fileName, FileAccess::ReadWrite, kShareReadWrite, FileDisposition::OpenExisting, &reason);
  if (!file || !file->Flush())
    throw Exception("Cannot flush the file \"" + fileName + "\" to disk. " + reason);
}

// The folder of a file, ending with "\".
std::string FolderOf(Machine& machine, const std::string& fileName) {
  const std::string folder = ExtractFilePath(machine.FullPath(fileName));
  return folder.empty() ? std::string(".\\") : folder;
}

}  // namespace

FileReplacement::FileReplacement(Machine& machine, std::string target)
    : machine_(machine), target_(std::move(target)), pending_(PendingSavePath(machine, target_)) {
  machine_.DeleteFile(pending_);
}

FileReplacement::~FileReplacement() {
  if (!replaced_) machine_.DeleteFile(pending_);
}

void FileReplacement::Commit(const std::function<void()>& beforeRename) {
  FlushFile(machine_, pending_);
  if (beforeRename) beforeRename();
  if (!machine_.MoveFile(pending_, target_, true))
    throw Exception("Cannot replace the file \"" + target_ + "\" with \"" + pending_ + "\"");
  replaced_ = true;
  if (!machine_.FlushDirectory(FolderOf(machine_, target_)))
    throw Exception("Cannot flush the folder of the file \"" + target_ + "\" to disk");
}

}  // namespace xxj
