/*
 * Turns OS failures into the GBK reasons that messages show, and chooses how a message names a
 * path. The disk-full reason comes from the same table, so every machine words that failure alike.
 */
#include "platform/Machine.h"
#include "platform/OsReasons.h"
#include "support/base/TextEncoding.h"

namespace xxj {

std::string OsReasonText(OsFailure failure) {
  switch (failure) {
    case OsFailure::DiskFull:
      return Gbk("磁盘空间不足");
    case OsFailure::AccessDenied:
      return Gbk("拒绝访问");
    case OsFailure::ReadOnlyFile:
      return Gbk("拒绝访问：文件是只读的");
    case OsFailure::ReadOnlyDisk:
      return Gbk("磁盘是只读的");
    case OsFailure::NotFound:
      return Gbk("文件或文件夹不存在");
    case OsFailure::NotAFolder:
      return Gbk("路径中有一段不是文件夹");
    case OsFailure::IsAFolder:
      return Gbk("这是一个文件夹");
    case OsFailure::AlreadyExists:
      return Gbk("文件已存在");
    case OsFailure::InUse:
      return Gbk("文件正被其他程序使用");
    case OsFailure::NameTooLong:
      return Gbk("文件名太长");
    case OsFailure::TooManyOpenFiles:
      return Gbk("打开的文件太多");
    case OsFailure::DiskError:
      return Gbk("磁盘读写出错");
    case OsFailure::TooLarge:
      return Gbk("文件太大");
    case OsFailure::OutOfMemory:
      return Gbk("内存不足");
    case OsFailure::NotOnDrive:
      return Gbk("路径不在本机的任何驱动器上");
  }
  // Reached only for a value outside the enum, which gives an empty reason.
  return {};
}

std::string NameInMessages(Machine& machine, const std::string& path) {
  const std::string shown = machine.ShownPath(path);
  // A shown path with a drive letter, such as "C:\a", keeps the path as given, and so does an
  // empty answer; any other, such as "/home/u/x", is shown instead.
  const bool onDrive = shown.size() >= 2 && shown[1] == ':';
  return onDrive || shown.empty() ? path : shown;
}

std::string DiskFullReason() {
  return OsReasonText(OsFailure::DiskFull);
}

}  // namespace xxj
