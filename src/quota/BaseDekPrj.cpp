#include "quota/BaseDekPrj.h"

#include <algorithm>
#include <memory>

#include "filedb/DatabaseDamage.h"
#include "filedb/MatrixData.h"
#include "filedb/MemStream.h"
#include "filedb/VelDatabase.h"
#include "platform/Machine.h"
#include "quota/BaseDekClasses.h"
#include "quota/RowClassRegistry.h"
#include "quota/StoredRowTables.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileReplacement.h"
#include "support/services/FileRoutines.h"
#include "support/services/Leftovers.h"
#include "support/services/MessageDialog.h"
#include "support/services/Trace.h"

namespace xxj {

namespace {

// The file a library name stands for: a library that is a symbolic link is
// saved into the file the link points at, and the link stays a link.
std::string LinkTarget(Machine& machine, const std::string& fileName) {
  const std::string unix = machine.ToUnixPath(fileName);
  const std::string target = unix.empty() ? std::string() : machine.FromUnixPath(unix);
  return target.empty() ? fileName : target;
}

// A library that another program holds, here or in another process, or that
// is read-only, cannot be replaced; the probe asks for sole read-write access.
// Nor can one whose folder takes no new file: the new content is written
// beside the library first.
bool CanReplace(Machine& machine, const std::string& target) {
  if (machine.FileExists(target)) {
    if (machine.OpenFile(target, FileAccess::ReadWrite, kShareNone,
                         FileDisposition::OpenExisting) == nullptr ||
        machine.FileOpenInOtherProcess(target))
      return false;
  }
  const std::string probe = PendingSavePath(machine, target);
  if (machine.OpenFile(probe, FileAccess::ReadWrite, kShareNone, FileDisposition::CreateAlways) ==
      nullptr)
    return false;
  machine.DeleteFile(probe);
  return true;
}

// The new content is built beside the library, starting from a copy of it,
// before it takes the library's name: its volume needs room for a file as
// large as the library, and a margin for the rows the import adds. The old
// library is kept for undo under a second name, which costs no room.
bool HasRoomToSave(Machine& machine, const std::string& target) {
  constexpr int64_t kMargin = int64_t{4} << 20;
  int64_t librarySize = 0;
  if (auto file = machine.OpenFile(target, FileAccess::Read, kShareReadWrite,
                                   FileDisposition::OpenExisting))
    librarySize = file->Size();
  const int64_t free = machine.FreeDiskSpace(target);
  return free < 0 || free >= librarySize + librarySize / 8 + kMargin;
}

}  // namespace

std::string SaveObstacleText(SaveObstacle obstacle) {
  switch (obstacle) {
    case SaveObstacle::None:
      break;
    case SaveObstacle::ReadOnlyOrHeld:
      return Gbk("只读或被占用，无法保存");
    case SaveObstacle::NoRoom:
      return Gbk("磁盘空间不足，无法保存");
  }
  return {};
}

TBaseDekPrj::TBaseDekPrj(Machine& machine, UserInterface* ui) : machine_(machine), ui_(ui) {}

TBaseDekPrj::~TBaseDekPrj() {
  if (!workingCopy_.empty()) machine_.DeleteFile(workingCopy_);
}

std::string TBaseDekPrj::PendingSaveFile(const std::string& fileName) const {
  return PendingSavePath(machine_, fileName);
}

void TBaseDekPrj::Open(const std::string& fileName) {
  Machine& machine = machine_;
  if (!machine.FileExists(fileName)) throw Exception(Gbk("找不到定额库:") + fileName);
  RemoveStaleWorkingCopies(machine);
  RemoveStaleSaves(machine, LinkTarget(machine, fileName));
  fileName_ = fileName;
  readingInPlace_ = false;
  unreadableTables_.clear();
  if (!workingCopy_.empty()) machine.DeleteFile(workingCopy_);
  workingCopy_ = NewWorkingCopyPath(machine);
  // Only this project reads the working copy, and a run that dies leaves it
  // to the next run's clean-up: it need not wait for the disk.
  std::string reason;
  if (!machine.CopyFileUnflushed(fileName, workingCopy_, false, &reason)) {
    const std::string failed = NameInMessages(machine, workingCopy_);
    workingCopy_.clear();
    throw EFCreateError(Gbk("无法把定额库") + fileName + Gbk("复制为") + failed + Gbk("：") +
                        reason);
  }
  // A read-only library still gives a working copy the project can use.
  machine.SetFileAttributes(workingCopy_, kFileAttributeNormal);
  {
    TFileDB db(machine, workingCopy_);
    tableNames_.clear();
    for (int i = 0; i < db.TableCount(); ++i) tableNames_.push_back(db.TableName(i));
  }
  PrepareOpen();
  AfterOpen();
}

void TBaseDekPrj::OpenForReading(const std::string& fileName) {
  if (!machine_.FileExists(fileName)) throw Exception(Gbk("找不到定额库:") + fileName);
  if (!workingCopy_.empty()) machine_.DeleteFile(workingCopy_);
  workingCopy_.clear();
  fileName_ = fileName;
  readingInPlace_ = true;
  unreadableTables_.clear();
  {
    TFileDB db(machine_, fileName, TFileDB::ReadOnly{});
    tableNames_.clear();
    for (int i = 0; i < db.TableCount(); ++i) tableNames_.push_back(db.TableName(i));
  }
  PrepareOpen();
  AfterOpen();
}

void TBaseDekPrj::SaveTo(const std::string& /*fileName*/) {}

void TBaseDekPrj::ReadTableRows(std::string_view tableName, const TRowClass& rowClass,
                                TCustomObjList& list) {
  if (StoredFile().empty()) return;
  CheckWorkingCopy();
  TFileDB db(machine_, StoredFile(), TFileDB::ReadOnly{});
  if (LoadTableRows(db, tableName, rowClass, list)) return;
  if (db.IndexOfTable(tableName) < 0) {
    TraceLine(machine_, Gbk("找不到表：") + std::string(tableName));
    return;
  }
  // Damaged, or stricter than the host application's reader: its rows are
  // unknown, so a save keeps it as it is stored.
  unreadableTables_.emplace_back(tableName);
  TraceLine(machine_, Gbk("无法读取表：") + std::string(tableName) + Gbk("，保存时按原样保留"));
}

bool TBaseDekPrj::VisitStoredRows(std::string_view tableName, const TRowClass& rowClass,
                                  const std::vector<int>& props,
                                  const std::function<void(const TBaseDek&)>& visitRow) {
  if (StoredFile().empty()) return false;
  CheckWorkingCopy();
  TFileDB db(machine_, StoredFile(), TFileDB::ReadOnly{});
  TMemStream form;
  return db.ReadTableForm(tableName, form) &&
         VisitRowsOfForm(form.Memory(), form.Size(), rowClass, props, visitRow);
}

std::optional<DatabaseDamage> TBaseDekPrj::FindDamage() {
  CheckWorkingCopy();
  TFileDB db(machine_, StoredFile(), TFileDB::ReadOnly{});
  // A form the row class reads straight is whole by that reading; only
  // other forms need a matrix built to be checked.
  const FormVouch readsAsRows = [](std::string_view tableName, const uint8_t* form, int64_t size) {
    const TRowClass* rowClass = FindRowClass("TDek_" + std::string(tableName));
    return rowClass != nullptr &&
           VisitRowsOfForm(form, size, *rowClass, {}, [](const TBaseDek&) {});
  };
  return FindDatabaseDamage(db, readsAsRows);
}

SaveObstacle TBaseDekPrj::FindSaveObstacle() const {
  if (fileName_.empty()) return SaveObstacle::None;
  const std::string target = LinkTarget(machine_, fileName_);
  if (!CanReplace(machine_, target)) return SaveObstacle::ReadOnlyOrHeld;
  if (!HasRoomToSave(machine_, target)) return SaveObstacle::NoRoom;
  return SaveObstacle::None;
}

bool TBaseDekPrj::TableUnreadable(std::string_view tableName) const {
  return std::any_of(
      unreadableTables_.begin(), unreadableTables_.end(),
      [tableName](const std::string& name) { return SameTextAscii(name, tableName); });
}

void TBaseDekPrj::KeepStoredTable(std::string_view tableName, TFileDB& target) {
  CheckWorkingCopy();
  TFileDB stored(machine_, StoredFile(), TFileDB::ReadOnly{});
  TMemStream blob;
  const int index = stored.IndexOfTable(tableName);
  if (!stored.ReadTableBlob(tableName, blob))
    throw Exception(Gbk("定额库") + fileName_ + Gbk("的表") + std::string(tableName) +
                    Gbk("无法读取，且超出了文件的范围，无法原样保留"));
  target.WriteTableBlob(stored.TableName(index), blob.Memory(), blob.Size(), 0);
  TraceLine(machine_, Gbk("原样保存无法读取的表：") + std::string(tableName));
}

// Without the working copy, the tables not read yet would be saved empty.
void TBaseDekPrj::CheckWorkingCopy() const {
  if (readingInPlace_) return;
  if (workingCopy_.empty() || !machine_.FileExists(workingCopy_))
    throw Exception(Gbk("定额库") + fileName_ + Gbk("的工作副本") +
                    NameInMessages(machine_, workingCopy_) + Gbk("已不存在，尚未读取的表无法保存"));
}

void TBaseDekPrj::Save() {
  const std::string target = SaveLibrary();
  if (target.empty()) return;
  // Later restores start from the saved state.
  if (!machine_.CopyFileUnflushed(target, workingCopy_, false))
    TraceLine(machine_, ClassName() + ".Save: cannot refresh the working copy " + workingCopy_);
  machine_.SetFileAttributes(workingCopy_, kFileAttributeNormal);
  modified_ = false;
}

void TBaseDekPrj::SaveAndClose() {
  closing_ = true;
  if (SaveLibrary().empty()) return;
  // Nothing reads the library through this project any more: bringing the
  // working copy up to date would copy the whole library once more for nothing.
  machine_.DeleteFile(workingCopy_);
  modified_ = false;
}

std::string TBaseDekPrj::SaveLibrary() {
  if (fileName_.empty()) return {};
  // Nothing was kept to save from: the tables not read would be lost.
  if (readingInPlace_)
    throw Exception("The library \"" + fileName_ + "\" was opened for reading only");
  const std::string target = LinkTarget(machine_, fileName_);
  switch (FindSaveObstacle()) {
    case SaveObstacle::None:
      break;
    case SaveObstacle::ReadOnlyOrHeld:
      ShowMessageDialog(
          ui_, Gbk("文件 【") + fileName_ + Gbk("】 ") + "\n\r" + Gbk("只读或被占用，无法保存！"),
          Gbk("提示"), kMbIconInformation);
      Abort(Gbk("定额库") + fileName_ + Gbk("只读或被占用，无法保存"));
    case SaveObstacle::NoRoom:
      throw ESaveRefused(SaveObstacleText(SaveObstacle::NoRoom));
  }
  Machine& machine = machine_;
  try {
    CheckWorkingCopy();
    RemoveStaleSaves(machine, target);
    ReplaceLibrary(target);
  } catch (const std::exception& error) {
    TraceLine(machine, ClassName() + ".Save Err: " + error.what());
    throw;
  }
  return target;
}

// The new library is built beside the old one, from a copy of it so that
// tables the project does not know stay as they are, and only then put in
// the library's place. A library with several hard links gets the new
// content under the name it was opened by; its other names keep the old
// library, whole.
void TBaseDekPrj::ReplaceLibrary(const std::string& target) {
  Machine& machine = machine_;
  FileReplacement replacement(machine, target);
  const std::string& pending = replacement.PendingPath();
  // The replacement flushes the new library once it is whole: flushing the
  // copy it starts from would write most of the library to disk twice.
  std::string reason;
  if (machine.FileExists(target) && !machine.CopyFileUnflushed(target, pending, false, &reason))
    throw EFCreateError(Gbk("无法创建文件") + pending + Gbk("：") + reason);
  try {
    SaveTo(pending);
    // The working copy holds the library as this project opened or last
    // saved it. Checked as late as possible, just before the rename: a
    // library that differs now was written by someone else, and replacing it
    // would silently drop their prices.
    replacement.Commit([&] {
      if (!SameFileBytes(machine, target, workingCopy_))
        throw ELibraryChanged(Gbk("定额库") + fileName_ +
                              Gbk("在打开之后已被其他程序修改，为免覆盖其修改，没有保存"));
      if (replaceHook_ != nullptr) replaceHook_->BeforeReplace(target, pending);
    });
  } catch (...) {
    if (replacement.Replaced()) RestoreLibraryFromWorkingCopy(target);
    throw;
  }
}

// The rename went through but is not known to be durable: put the content of
// the last open or save back, by the same route. The error that led here is
// the one the save raises.
void TBaseDekPrj::RestoreLibraryFromWorkingCopy(const std::string& target) {
  Machine& machine = machine_;
  FileReplacement restore(machine, target);
  if (!machine.CopyFileUnflushed(workingCopy_, restore.PendingPath(), false)) return;
  try {
    restore.Commit();
  } catch (const Exception&) {
  }
}

}  // namespace xxj
