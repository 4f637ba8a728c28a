/*
 * Carries out the replacement. The constructor derives the pending path and deletes whatever is
 * left there. Commit flushes the pending file, runs the callback, moves the file over the target
 * and then flushes the folder. The destructor deletes the pending file unless the move has
 * happened.
 */
#include "support/services/FileReplacement.h"

#include <memory>
#include <utility>

#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"
#include "support/services/Leftovers.h"

namespace xxj {

namespace {

void FlushFile(Machine& machine, const std::string& fileName) {
  std::string reason;
  const std::unique_ptr<FileHandle> file = machine.OpenFile(
      fileName, FileAccess::ReadWrite, kShareReadWrite, FileDisposition::OpenExisting, &reason);
  // A failure to open and a failure to flush both end in the exception; only a flush failure takes
  // the file's own error text.
  if (file && file->Flush()) return;
  if (file) reason = file->LastError();
  throw Exception(Gbk("无法把文件") + NameInMessages(machine, fileName) + Gbk("写入磁盘：") +
                  (reason.empty() ? Gbk("原因不明") : reason));
}

// The folder of a file, ending with "\".
std::string FolderOf(Machine& machine, const std::string& fileName) {
  const std::string folder = ExtractFilePath(machine.FullPath(fileName));
  // A path with no folder part yields the current folder.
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
    throw Exception(Gbk("无法用") + NameInMessages(machine_, pending_) + Gbk("替换文件") +
                    NameInMessages(machine_, target_));
  // Set before the folder flush, so a failed folder flush still reports Replaced() as true.
  replaced_ = true;
  if (!machine_.FlushDirectory(FolderOf(machine_, target_)))
    throw Exception(Gbk("无法把文件") + NameInMessages(machine_, target_) +
                    Gbk("所在文件夹的改动写入磁盘"));
}

}  // namespace xxj
