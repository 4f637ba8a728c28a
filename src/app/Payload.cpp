#include "app/Payload.h"

#include <limits>

#include "support/Errors.h"
#include "support/LittleEndian.h"
#include "support/Stream.h"
#include "support/TextEncoding.h"

namespace xxj {
namespace {

constexpr int64_t kWordSize = 4;
constexpr int64_t kTrailerSize = 2 * kWordSize;

uint32_t WordAt(TStream& file, int64_t position) {
  file.SetPosition(position);
  return ReadLE<uint32_t>(file);
}

[[noreturn]] void Damaged(const std::string& fileName, const std::string& what) {
  throw Exception(Gbk("安装程序") + fileName + Gbk("中的信息价数据已损坏：") + what);
}

// Reads the record whose size word starts at position, which lies inside
// [begin, end) as far as the caller has checked nothing; the record must end
// at or before end.
PayloadRecord RecordAt(TStream& file, int64_t position, int64_t end, const std::string& fileName,
                       const std::string& name) {
  if (position + kWordSize > end) Damaged(fileName, name + Gbk("的记录超出数据末尾"));
  PayloadRecord record;
  record.size = WordAt(file, position);
  record.offset = position + kWordSize;
  if (record.offset + int64_t{record.size} > end) {
    Damaged(fileName, name + Gbk("的大小") + std::to_string(record.size) + Gbk("超出数据末尾"));
  }
  return record;
}

}  // namespace

PayloadLayout ReadPayloadLayout(TStream& file, const std::string& fileName) {
  const int64_t fileSize = file.Size();
  if (fileSize < kTrailerSize) Damaged(fileName, Gbk("文件太短，没有数据尾部"));
  const int64_t end = fileSize - kTrailerSize;  // the records end where the trailer begins

  PayloadLayout layout;
  layout.storedCount = WordAt(file, end);
  layout.payloadOffset = WordAt(file, end + kWordSize);
  if (int64_t{layout.payloadOffset} > end) Damaged(fileName, Gbk("数据尾部指向文件之外"));

  const uint32_t records = layout.storedCount == 0 ? 1 : layout.storedCount;
  // Each record takes at least its size word, and the INI record follows:
  // a count that cannot fit is refused before anything is walked.
  if ((int64_t{records} + 1) * kWordSize > end - layout.payloadOffset) {
    Damaged(fileName, Gbk("信息价文件个数") + std::to_string(layout.storedCount) +
                          Gbk("超出数据所能容纳的数量"));
  }
  int64_t position = layout.payloadOffset;
  layout.packages.reserve(records);
  for (uint32_t i = 0; i < records; ++i) {
    const PayloadRecord record = RecordAt(file, position, end, fileName,
                                          Gbk("第") + std::to_string(i + 1) + Gbk("个信息价文件"));
    layout.packages.push_back(record);
    position = record.offset + record.size;
  }
  layout.ini = RecordAt(file, position, end, fileName, Gbk("设置文本"));
  // The packaging step ends the INI record where the trailer begins; bytes
  // between them mean a count or sizes that do not belong to this file, as a
  // cut-off installer can show.
  if (layout.ini.offset + layout.ini.size != end) {
    Damaged(fileName, Gbk("记录的大小与数据尾部不符"));
  }
  return layout;
}

void CopyPayloadRecord(TStream& file, const PayloadRecord& record, TStream& target) {
  if (record.size == 0) return;
  file.SetPosition(record.offset);
  target.CopyFrom(file, record.size);
}

PayloadWriter::PayloadWriter(TStream& target) : target_(target) {
  const int64_t imageSize = target_.Seek(0, SeekOrigin::End);
  if (imageSize > std::numeric_limits<uint32_t>::max()) {
    throw Exception(Gbk("安装程序映像超过4GB，无法附加信息价数据"));
  }
  payloadOffset_ = static_cast<uint32_t>(imageSize);
}

void PayloadWriter::WriteWord(uint64_t value, const char* what) {
  if (value > std::numeric_limits<uint32_t>::max()) {
    throw Exception(Gbk(what) + Gbk("超过4GB，无法放入安装程序"));
  }
  WriteLE(target_, static_cast<uint32_t>(value));
}

void PayloadWriter::AddPackage(TStream& package) {
  if (finished_) throw Exception("payload already finished");
  const int64_t size = package.Size();
  WriteWord(static_cast<uint64_t>(size), "信息价文件");
  if (size > 0) target_.CopyFrom(package, 0);
  ++count_;
}

void PayloadWriter::Finish(const std::string& iniText) {
  if (finished_) throw Exception("payload already finished");
  // A stored count of 0 is read as one package record, so an empty payload
  // has no form.
  if (count_ == 0) throw Exception(Gbk("安装程序至少要带一个信息价文件"));
  WriteWord(iniText.size(), "设置文本");
  target_.WriteBuffer(iniText.data(), static_cast<int64_t>(iniText.size()));
  WriteWord(count_, "信息价文件个数");
  WriteWord(payloadOffset_, "安装程序映像");
  finished_ = true;
}

}  // namespace xxj
