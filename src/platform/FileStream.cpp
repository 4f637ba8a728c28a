/*
 * Maps class-library file modes onto the machine's open request and wraps the opened handle as a
 * TStream. Read and Write report failures as short counts; the caller then calls RaiseReadError or
 * RaiseWriteError, which read the handle's last error. Every message names the file.
 */
#include "platform/FileStream.h"

#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"

namespace xxj {

FileOpenRequest DecodeFileMode(uint16_t mode) {
  FileOpenRequest request;
  // kFmCreate is compared as a whole before the mode is split into nibbles: read-write, no
  // sharing, create or truncate.
  if (mode == kFmCreate) {
    request.access = FileAccess::ReadWrite;
    request.share = kShareNone;
    request.disposition = FileDisposition::CreateAlways;
    return request;
  }
  // Any low nibble other than write or read-write, unknown values included, opens for reading.
  switch (mode & 0x0F) {
    case kFmOpenWrite:
      request.access = FileAccess::Write;
      break;
    case kFmOpenReadWrite:
      request.access = FileAccess::ReadWrite;
      break;
    default:
      request.access = FileAccess::Read;
      break;
  }
  // Compatibility mode shares nothing, as the class library maps it.
  switch (mode & 0xF0) {
    case kFmShareDenyWrite:
      request.share = kShareRead;
      break;
    case kFmShareDenyRead:
      request.share = kShareWrite;
      break;
    case kFmShareDenyNone:
      request.share = kShareReadWrite;
      break;
    // Deny-all, compatibility mode and unknown share bits all share nothing.
    default:
      request.share = kShareNone;
      break;
  }
  return request;
}

namespace {

// The machine's reason, or what a failure without one means.
std::string ReasonOr(const std::string& reason, const char* otherwise) {
  // An empty reason from the machine becomes the given fallback text.
  return reason.empty() ? Gbk(otherwise) : reason;
}

}  // namespace

TFileStream::TFileStream(Machine& machine, const std::string& fileName, uint16_t mode)
    : fileName_(fileName), shownName_(NameInMessages(machine, fileName)) {
  const FileOpenRequest request = DecodeFileMode(mode);
  std::string reason;
  handle_ = machine.OpenFile(fileName, request.access, request.share, request.disposition, &reason);
  if (handle_ != nullptr) return;
  // The exception type tells creating apart from opening.
  if (mode == kFmCreate)
    throw EFCreateError(Gbk("无法创建文件") + shownName_ + Gbk("：") +
                        ReasonOr(reason, "原因不明"));
  throw EFOpenError(Gbk("无法打开文件") + shownName_ + Gbk("：") + ReasonOr(reason, "原因不明"));
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  const int64_t n = handle_->Read(buffer, count);
  // A negative result from the handle becomes 0 bytes, and its reason stays in LastError for
  // RaiseReadError.
  return n < 0 ? 0 : n;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  const int64_t n = handle_->Write(buffer, count);
  return n < 0 ? 0 : n;
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
  return handle_->Seek(offset, origin);
}

int64_t TFileStream::Size() {
  return handle_->Size();
}

void TFileStream::SetSize(int64_t newSize) {
  // The position is saved, the file is cut at newSize, and then the position is restored, clamped
  // to the new size: at 100, shrinking to 40 leaves 40; at 10, it leaves 10.
  const int64_t position = handle_->Seek(0, SeekOrigin::Current);
  const bool ok = handle_->Seek(newSize, SeekOrigin::Begin) == newSize && handle_->SetEndOfFile();
  // The reason is taken before the restoring seek can replace the last error.
  const std::string reason = ok ? std::string() : handle_->LastError();
  handle_->Seek(position < newSize ? position : newSize, SeekOrigin::Begin);
  if (!ok)
    throw Exception(Gbk("无法改变文件") + shownName_ + Gbk("的大小：") +
                    ReasonOr(reason, "原因不明"));
}

void TFileStream::Flush() {
  if (!handle_->Flush())
    throw Exception(Gbk("无法把文件") + shownName_ + Gbk("写入磁盘：") +
                    ReasonOr(handle_->LastError(), "原因不明"));
}

// A read that ends early without an error of the machine met the end of
// the file: the file is shorter than its content says.
void TFileStream::RaiseReadError() {
  // An empty last error means the read met the end of the file, hence the incomplete-file text.
  throw Exception(Gbk("无法读取文件") + shownName_ + Gbk("：") +
                  ReasonOr(handle_->LastError(), "文件不完整"));
}

void TFileStream::RaiseWriteError() {
  throw Exception(Gbk("无法写入文件") + shownName_ + Gbk("：") +
                  ReasonOr(handle_->LastError(), "原因不明"));
}

}  // namespace xxj
