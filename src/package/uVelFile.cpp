/*
 * Reads and writes package files: a header record of kPackageHeaderSize bytes followed by a chain
 * of entries, each a 30-byte entry header, a name, and stored or deflated content. WriteEntry and
 * ReadEntry move one entry between a stream and the file at its current position, going through
 * zlib for deflated content and returning status codes that EntryStatusText turns into text.
 * TVelFile walks the chain from the end of the header record to find entries by index or name,
 * appends new entries at the end, and marks replaced ones deleted in place. LoadEntryAt inflates
 * an entry into memory and parses it as a recordset into a Dataset. TXxjFile accepts only headers
 * of its own kind.
 */
#include "package/uVelFile.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "filedb/MemStream.h"
#include "package/Adtg.h"
#include "package/Dataset.h"
#include "platform/FileStream.h"
#include "platform/Machine.h"
#include "support/base/DayNumber.h"
#include "support/base/Errors.h"
#include "support/base/LittleEndian.h"
#include "support/base/NumberText.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"
#include "support/services/Trace.h"

namespace xxj {
namespace {

constexpr uint32_t kEntrySignature = 0x04035354;  // "TS" 03 04
// The high bit of an entry's flags marks it deleted. A deleted entry keeps its bytes and its span,
// so walks of the chain still step over it.
constexpr uint32_t kDeletedFlag = 0x80000000u;
// ReadEntry copies method 0 as is and inflates every other method, and Entries reports any
// non-zero method as compressed.
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;
// This is the size of both the zlib input and output buffers, and the most read from the source or
// file in one step.
constexpr int64_t kChunk = 64 * 1024;
// Deflate cannot expand data by more than about 1032 to 1; a larger recorded
// size is a lie, and believing it would let a tiny file claim gigabytes.
constexpr uint64_t kMaxInflateRatio = 1032;

// The 30-byte entry header.
struct EntryHeader {
  uint32_t signature = 0;
  uint32_t flags = 0;
  uint16_t method = 0;
  uint32_t dosDateTime = 0;
  uint32_t checksum = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint32_t nameLength = 0;

  // The fields sit little-endian at offsets 0, 4, 8, 10, 14, 18, 22 and 26. The last field is 4
  // bytes wide, so the layout ends at byte 30, the header size.
  static EntryHeader From(const uint8_t* p) {
    EntryHeader h;
    h.signature = LoadLE<uint32_t>(p);
    h.flags = LoadLE<uint32_t>(p + 4);
    h.method = LoadLE<uint16_t>(p + 8);
    h.dosDateTime = LoadLE<uint32_t>(p + 10);
    h.checksum = LoadLE<uint32_t>(p + 14);
    h.compressedSize = LoadLE<uint32_t>(p + 18);
    h.uncompressedSize = LoadLE<uint32_t>(p + 22);
    h.nameLength = LoadLE<uint32_t>(p + 26);
    return h;
  }
  // This writes the same layout as From. WriteEntry calls it twice, the second time once the
  // compressed size is known.
  void To(uint8_t* p) const {
    StoreLE<uint32_t>(p, signature);
    StoreLE<uint32_t>(p + 4, flags);
    StoreLE<uint16_t>(p + 8, method);
    StoreLE<uint32_t>(p + 10, dosDateTime);
    StoreLE<uint32_t>(p + 14, checksum);
    StoreLE<uint32_t>(p + 18, compressedSize);
    StoreLE<uint32_t>(p + 22, uncompressedSize);
    StoreLE<uint32_t>(p + 26, nameLength);
  }
  // Span is the distance from this header to the next one. With a 6-byte name and 100 compressed
  // bytes it is 30 + 6 + 100 = 136. It is computed in 64 bits so the sum of the two 32-bit sizes
  // cannot wrap.
  uint64_t Span() const { return uint64_t{kEntryHeaderSize} + nameLength + compressedSize; }
};

// Reads up to count bytes; whatever the file does not have reads as zero.
int64_t ReadPadded(TStream& file, uint8_t* buffer, int64_t count) {
  // Because the buffer is zeroed first, a read at end of file leaves a zero signature, which never
  // equals kEntrySignature.
  std::memset(buffer, 0, static_cast<size_t>(count));
  int64_t total = 0;
  while (total < count) {
    const int64_t n = file.Read(buffer + total, count - total);
    // A zero or negative read ends the loop. The returned total tells the caller how many bytes
    // are real.
    if (n <= 0) break;
    total += n;
  }
  return total;
}

// This is today's date in DOS form, with the time half at midnight, as DosDateTime builds it.
uint32_t TodayDosDateTime(Machine& machine) {
  const CalendarDay today = machine.Today();
  return DosDateTime(today.year, today.month, today.day);
}

// Streams source through a zlib compressor into file.
int DeflateInto(TStream& file, TStream& source, int64_t size, const TCmpDecmp* adapter) {
  z_stream z{};
  if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return kEntryWriteFailed;
  std::vector<uint8_t> in(kChunk);
  std::vector<uint8_t> out(kChunk);
  int64_t consumed = 0;
  int status = kEntryOk;
  // The source is rewound, so exactly size bytes are taken from its start whatever its position
  // was.
  source.SetPosition(0);
  for (int flush = Z_NO_FLUSH; flush != Z_FINISH && status == kEntryOk;) {
    // Each round takes at most one chunk. For an empty source, want is 0 and consumed >= size at
    // once, so the first round finishes the stream and writes only zlib's end marker.
    const int64_t want = std::min<int64_t>(kChunk, size - consumed);
    const int64_t got = want > 0 ? source.Read(in.data(), want) : 0;
    // A source that yields fewer bytes than its reported size stops with kEntrySizeMismatch.
    if (got != want) {
      status = kEntrySizeMismatch;
      break;
    }
    consumed += got;
    flush = consumed >= size ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(got);
    // A completely filled output buffer means deflate may hold more output, so the loop drains it
    // before feeding more input.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      const int64_t produced = static_cast<int64_t>(out.size() - z.avail_out);
      if (produced > 0 && file.Write(out.data(), produced) != produced) {
        status = kEntryWriteFailed;
        break;
      }
      // Progress counts source bytes deflate has actually taken in, which is the bytes read so far
      // minus those still waiting in its input.
      if (produced > 0 && adapter) adapter->Processed(consumed - z.avail_in);
    } while (z.avail_out == 0);
  }
  // The zlib state is released on every path once init has succeeded.
  deflateEnd(&z);
  return status;
}

// Streams exactly `size` bytes of content out of the zlib stream that
// occupies the next `compressedSize` bytes of file, and checks that the
// stream ends there with a valid checksum.
int InflateInto(TStream& dest, TStream& file, uint32_t compressedSize, uint32_t size,
                const TCmpDecmp* adapter) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return kEntryCorrupt;
  std::vector<uint8_t> in(kChunk);
  std::vector<uint8_t> out(kChunk);
  int64_t inputLeft = compressedSize;
  int64_t produced = 0;
  int status = kEntryOk;
  int rc = Z_OK;
  // The loop runs until zlib reports the end of the stream or a status other than kEntryOk is set.
  while (status == kEntryOk && rc != Z_STREAM_END) {
    // New input is read only when zlib has used up the previous chunk, and never more than the
    // recorded compressed size allows.
    if (z.avail_in == 0) {
      if (inputLeft == 0) {
        status = kEntryCorrupt;  // the stream goes on past its recorded size
        break;
      }
      // Progress is reported as the working buffer is refilled.
      if (adapter && inputLeft < compressedSize) adapter->Processed(produced);
      const int64_t want = std::min<int64_t>(kChunk, inputLeft);
      // A short read means the file ends inside the entry.
      const int64_t got = ReadPadded(file, in.data(), want);
      if (got != want) {
        status = kEntryTruncated;
        break;
      }
      inputLeft -= got;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(got);
    }
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      status = kEntryCorrupt;
      break;
    }
    const int64_t n = static_cast<int64_t>(out.size() - z.avail_out);
    // Output is checked against the recorded size before it is written. With size 100, produced 90
    // and n 20 the result is kEntrySizeMismatch, and none of those 20 bytes reach dest.
    if (produced + n > size) {
      status = kEntrySizeMismatch;
      break;
    }
    if (n > 0 && dest.Write(out.data(), n) != n) {
      status = kEntryWriteFailed;
      break;
    }
    produced += n;
  }
  // A stream that ends before giving the recorded number of bytes is a mismatch too.
  if (status == kEntryOk && produced != size) status = kEntrySizeMismatch;
  inflateEnd(&z);
  return status;
}

// This is raised when a walk of the chain meets bytes that are not an entry header.
[[noreturn]] void FormatError() {
  throw Exception(Gbk("文件格式错误"));
}

}  // namespace

// ---------------------------------------------------------------------------
// Header record

PackageHeader::PackageHeader() {
  // Every text field starts empty and every number starts at zero. Only the version is set, to
  // kPackageVersion.
  std::memset(bytes_, 0, sizeof bytes_);
  SetVersion(kPackageVersion);
}

// The text stops at the first NUL. A field filled to its full width has no NUL, and all width
// bytes are returned.
std::string PackageHeader::Text(int offset, int width) const {
  const char* begin = reinterpret_cast<const char*>(bytes_ + offset);
  const void* nul = std::memchr(begin, 0, static_cast<size_t>(width));
  return std::string(begin, nul ? static_cast<const char*>(nul) - begin : width);
}

void PackageHeader::SetText(int offset, int width, std::string_view text, const char* field) {
  // A terminating NUL must fit inside the field, so a field of width 16 takes at most 15 bytes of
  // text.
  if (text.size() >= static_cast<size_t>(width)) {
    throw Exception(std::string(field) + Gbk(" 最多 ") + std::to_string(width - 1) +
                    Gbk(" 字节，给出的文本有 ") + std::to_string(text.size()) + Gbk(" 字节"));
  }
  // The whole field is cleared first, so no tail of a longer earlier value survives.
  std::memset(bytes_ + offset, 0, static_cast<size_t>(width));
  std::memcpy(bytes_ + offset, text.data(), text.size());
}

// ---------------------------------------------------------------------------
// Codec

void TCmpDecmp::Processed(int64_t bytes) const {
  // Nothing is reported without a callback, and a size of zero or less returns before the
  // division.
  if (!progress_ || size_ <= 0) return;
  // The percentage is rounded half to even, so 1 byte of 8 gives 12.5 and reports 12.
  progress_(static_cast<int>(RoundHalfEven(100.0 * static_cast<double>(bytes) / size_)));
}

void TCmpDecmp::Done() const {
  // Done always reports 100, even when the last Processed call reported less.
  if (progress_) progress_(100);
}

std::string EntryStatusText(int status) {
  switch (status) {
    case kEntryOk:
      return Gbk("成功");
    case kEntryBadSignature:
      return Gbk("数据项头无效");
    case kEntryTruncated:
      return Gbk("文件在数据项中间结束（文件不完整）");
    case kEntryCorrupt:
      return Gbk("压缩数据已损坏");
    case kEntrySizeMismatch:
      return Gbk("数据项长度与记录的不符");
    case kEntryWriteFailed:
      return Gbk("写入失败");
    case kEntryBadName:
      return Gbk("数据项名称为空或超过 260 字节");
    case kEntryTooLarge:
      return Gbk("数据项超过 4 GB");
  }
  return Gbk("未知错误 ") + std::to_string(status);
}

// The year counted from 1980 goes in bits 9 and up, the month in bits 5 to 8 and the day in bits 0
// to 4. That date half is then shifted into the upper 16 bits.
uint32_t DosDateTime(int year, int month, int day) {
  const uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) |
                        (static_cast<uint32_t>(month) << 5) | static_cast<uint32_t>(day);
  return date << 16;  // the time half stays 0: midnight
}

int32_t TodayDayNumber(Machine& machine) {
  const CalendarDay today = machine.Today();
  return static_cast<int32_t>(DayNumber(today.year, today.month, today.day));
}

// This writes one entry at the file's current position: the header, the name, then the content
// stored or deflated. Failures come back as status codes, not exceptions.
int WriteEntry(TStream& file, TStream& source, std::string_view name, const TProgress& progress,
               bool compress, uint32_t dosDateTime) {
  try {
    if (name.empty() || name.size() > kMaxEntryNameLength) return kEntryBadName;
    const int64_t size = source.Size();
    // Both size fields are 32 bits wide, so larger content is refused before anything is written.
    if (size < 0 || size > UINT32_MAX) return kEntryTooLarge;
    const int64_t start = file.Position();
    EntryHeader header;
    header.signature = kEntrySignature;
    header.method = compress ? kMethodDeflate : kMethodStored;
    header.dosDateTime = dosDateTime;
    header.uncompressedSize = static_cast<uint32_t>(size);
    // For deflated content the compressed size is unknown until deflate ends. The 0 written here
    // is replaced once the entry is complete.
    header.compressedSize = compress ? 0 : static_cast<uint32_t>(size);
    header.nameLength = static_cast<uint32_t>(name.size());
    uint8_t bytes[kEntryHeaderSize];
    header.To(bytes);
    if (file.Write(bytes, kEntryHeaderSize) != kEntryHeaderSize) return kEntryWriteFailed;
    if (file.Write(name.data(), static_cast<int64_t>(name.size())) !=
        static_cast<int64_t>(name.size()))
      return kEntryWriteFailed;
    if (!compress) {
      file.CopyFrom(source, 0);
      return kEntryOk;
    }
    std::unique_ptr<TCmpDecmp> adapter;
    if (progress) adapter = std::make_unique<TCmpDecmp>(size, progress);
    const int status = DeflateInto(file, source, size, adapter.get());
    if (status != kEntryOk) return status;
    if (adapter) adapter->Done();
    const int64_t end = file.Position();
    // The compressed size is the file's growth less the header and name. For example, start 512,
    // end 1000 and a 6-byte name give 1000 - 512 - 6 - 30 = 452.
    const int64_t compressed = end - start - static_cast<int64_t>(name.size()) - kEntryHeaderSize;
    if (compressed > UINT32_MAX) return kEntryTooLarge;
    header.compressedSize = static_cast<uint32_t>(compressed);
    header.To(bytes);
    // The header is rewritten in place, and the position goes back to the end so the next write
    // appends after this entry.
    file.SetPosition(start);
    if (file.Write(bytes, kEntryHeaderSize) != kEntryHeaderSize) return kEntryWriteFailed;
    file.SetPosition(end);
    return kEntryOk;
  } catch (const std::exception&) {
    return kEntryWriteFailed;
  }
}

// This reads one entry at the file's current position and writes its content to dest. It checks
// the recorded sizes against the file before trusting them.
int ReadEntry(TStream& dest, TStream& file, const TProgress& progress) {
  try {
    const int64_t start = file.Position();
    uint8_t bytes[kEntryHeaderSize];
    const int64_t got = ReadPadded(file, bytes, kEntryHeaderSize);
    const EntryHeader header = EntryHeader::From(bytes);
    // Nothing at the position is no entry: report it instead of a silent
    // empty content.
    if (header.signature != kEntrySignature) return kEntryBadSignature;
    // The signature is checked before the byte count, so a position at end of file reports a bad
    // signature rather than truncation.
    if (got != kEntryHeaderSize) return kEntryTruncated;
    // The whole entry must lie inside the file before anything is believed.
    const int64_t fileSize = file.Size();
    if (start < 0 || static_cast<uint64_t>(fileSize - start) < header.Span())
      return kEntryTruncated;
    // The position skips the name and lands on the content.
    file.SetPosition(start + kEntryHeaderSize + header.nameLength);
    std::unique_ptr<TCmpDecmp> adapter;
    if (progress) adapter = std::make_unique<TCmpDecmp>(header.uncompressedSize, progress);
    if (header.method == kMethodStored) {
      // A stored entry cannot hold more content than the bytes it occupies in the file.
      if (header.uncompressedSize > header.compressedSize) return kEntrySizeMismatch;
      dest.CopyFrom(file, header.uncompressedSize);
      if (adapter) adapter->Done();
      return kEntryOk;
    }
    // For example, 10 compressed bytes allow at most 10 * 1032 + 64 = 10384 bytes of recorded
    // content.
    if (header.uncompressedSize > uint64_t{header.compressedSize} * kMaxInflateRatio + 64)
      return kEntrySizeMismatch;
    const int status =
        InflateInto(dest, file, header.compressedSize, header.uncompressedSize, adapter.get());
    if (status != kEntryOk) return status;
    if (adapter) adapter->Done();
    return kEntryOk;
  } catch (const std::bad_alloc&) {
    return kEntryTooLarge;
  } catch (const std::exception&) {
    return kEntryTruncated;
  }
}

// This moves past one entry, deleted or not, using only its header. It returns the new position,
// or -1 when no entry header is found there.
int64_t SkipEntry(TStream& file) {
  uint8_t bytes[kEntryHeaderSize];
  ReadPadded(file, bytes, kEntryHeaderSize);
  const EntryHeader header = EntryHeader::From(bytes);
  if (header.signature != kEntrySignature) return -1;
  return file.Seek(static_cast<int64_t>(header.nameLength) + header.compressedSize,
                   SeekOrigin::Current);
}

// The personal folder is used, with a trailing backslash, when it exists. Otherwise two fixed
// folders are tried in turn, and the last is returned whether or not it could be created.
std::string GetWorkFolder(Machine& machine) {
  std::string folder = GetPersonalFolder(machine);
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  if (machine.DirectoryExists(folder)) return folder;
  folder = "d:\\$VelmoTmp$\\";
  machine.ForceDirectories(folder);
  if (machine.DirectoryExists(folder)) return folder;
  folder = "c:\\$VelmoTmp$\\";
  machine.ForceDirectories(folder);
  return folder;
}

// ---------------------------------------------------------------------------
// TVelFile

// The next entry header and name, looked at without moving the position.
struct TVelFile::Peeked {
  EntryHeader header;
  std::string name;
  bool valid() const { return header.signature == kEntrySignature; }
};

// A new header records today's day number as its creation day.
TVelFile::TVelFile(Machine& machine) : machine_(machine) {
  header_.SetCreated(TodayDayNumber(machine));
}

TVelFile::TVelFile(Machine& machine, const std::string& fileName, uint16_t mode)
    : TVelFile(machine) {
  Open(fileName, mode);
}

TVelFile::~TVelFile() = default;

void TVelFile::Open(const std::string& fileName, uint16_t mode) {
  Machine& machine = machine_;
  // Create mode replaces any existing file and writes a fresh header. If that fails, the handle is
  // dropped so the object is not left half open.
  if (mode == kCreatePackage) {
    handle_ = machine.OpenFile(fileName, FileAccess::ReadWrite, kShareRead,
                               FileDisposition::CreateAlways);
    if (!handle_) throw EFCreateError(Gbk("无法创建文件 ") + fileName + Gbk("！"));
    try {
      InitFile();
    } catch (...) {
      handle_.reset();
      throw;
    }
    fileName_ = fileName;
    return;
  }
  // Every other mode opens an existing file only, with access and sharing decoded from mode.
  const FileOpenRequest request = DecodeFileMode(mode);
  handle_ =
      machine.OpenFile(fileName, request.access, request.share, FileDisposition::OpenExisting);
  if (!handle_) throw EFOpenError(Gbk("打开文件 ") + fileName + Gbk(" 失败！"));
  bool valid = false;
  try {
    valid = ReadHeader();
  } catch (...) {
    handle_.reset();
    throw;
  }
  // A header that fails ReadHeader closes the file before the error is raised, so the object holds
  // no handle.
  if (!valid) {
    handle_.reset();
    throw EFOpenError(Gbk("文件:\"") + fileName + Gbk("\"格式无效！"));
  }
  fileName_ = fileName;
}

// With no handle, nothing to read, or a failing read, this returns 0, which callers such as
// ReadPadded take as end of file.
int64_t TVelFile::Read(void* buffer, int64_t count) {
  if (!handle_ || count <= 0) return 0;
  const int64_t n = handle_->Read(buffer, count);
  return n < 0 ? 0 : n;
}

int64_t TVelFile::Write(const void* buffer, int64_t count) {
  if (!handle_ || count <= 0) return 0;
  const int64_t n = handle_->Write(buffer, count);
  return n < 0 ? 0 : n;
}

int64_t TVelFile::Seek(int64_t offset, SeekOrigin origin) {
  if (!handle_) return -1;
  return handle_->Seek(offset, origin);
}

int64_t TVelFile::Size() {
  if (!handle_) return 0;
  return handle_->Size();
}

// The size is set by seeking to it and ending the file there. A missing handle or any failing step
// raises.
void TVelFile::SetSize(int64_t newSize) {
  if (!handle_ || Seek(newSize, SeekOrigin::Begin) != newSize || !handle_->SetEndOfFile())
    throw Exception(Gbk("无法设置文件 ") + fileName_ + Gbk(" 的大小"));
}

// The file is cut back to the header record alone, which drops every entry, and then the in-memory
// header is written at offset 0.
void TVelFile::InitFile() {
  SetSize(kPackageHeaderSize);
  SetPosition(0);
  WriteBuffer(header_.Bytes(), kPackageHeaderSize);
}

bool TVelFile::ReadHeader() {
  SetPosition(0);
  // A short file keeps the freshly constructed values beyond what it holds.
  int64_t total = 0;
  while (total < kPackageHeaderSize) {
    const int64_t n = Read(header_.Bytes() + total, kPackageHeaderSize - total);
    if (n <= 0) break;
    total += n;
  }
  return header_.Version() >= kPackageVersion;
}

void TVelFile::SaveHeader() {
  SetPosition(0);
  WriteBuffer(header_.Bytes(), kPackageHeaderSize);
}

// This reads the header plus the longest allowed name, zero-padded, and then restores the
// position. The name is clipped to kMaxEntryNameLength, so a damaged length cannot read past the
// buffer.
TVelFile::Peeked TVelFile::Peek() {
  const int64_t position = Position();
  uint8_t bytes[kEntryHeaderSize + kMaxEntryNameLength];
  ReadPadded(*this, bytes, sizeof bytes);
  SetPosition(position);
  Peeked peeked;
  peeked.header = EntryHeader::From(bytes);
  const uint32_t length = std::min<uint32_t>(peeked.header.nameLength, kMaxEntryNameLength);
  peeked.name.assign(reinterpret_cast<const char*>(bytes + kEntryHeaderSize), length);
  return peeked;
}

// The index counts deleted entries as well, so it can be handed to SkipEntries, DeleteEntry and
// LoadEntryAt. Only live entries match, and names compare ASCII case-insensitively.
int TVelFile::IndexOfEntry(std::string_view name) {
  const int64_t size = Size();
  int64_t position = kPackageHeaderSize;
  for (int index = 0; position < size; ++index) {
    SetPosition(position);
    const Peeked peeked = Peek();
    if (!peeked.valid()) FormatError();
    if ((peeked.header.flags & kDeletedFlag) == 0 && SameTextAscii(peeked.name, name)) return index;
    position += static_cast<int64_t>(peeked.header.Span());
  }
  // When no entry matches, the position is left at the end of the file, or at the end of the
  // header record if the file is shorter.
  SetPosition(std::max<int64_t>(size, kPackageHeaderSize));
  return -1;
}

// Deleted entries are listed too, in chain order, so each entry's position in the list is its
// index.
std::vector<TVelFile::EntryInfo> TVelFile::Entries() {
  std::vector<EntryInfo> entries;
  const int64_t size = Size();
  for (int64_t position = kPackageHeaderSize; position < size;) {
    SetPosition(position);
    const Peeked peeked = Peek();
    if (!peeked.valid()) FormatError();
    EntryInfo info;
    info.name = peeked.name;
    info.deleted = (peeked.header.flags & kDeletedFlag) != 0;
    info.compressed = peeked.header.method != kMethodStored;
    info.dosDateTime = peeked.header.dosDateTime;
    info.compressedSize = peeked.header.compressedSize;
    info.uncompressedSize = peeked.header.uncompressedSize;
    entries.push_back(std::move(info));
    position += static_cast<int64_t>(peeked.header.Span());
  }
  return entries;
}

// This counts count entries from the first one. A negative count, or one that reaches the end of
// the file, raises, so with 3 entries a count of 3 fails.
void TVelFile::SkipEntries(int count) {
  const int64_t size = Size();
  SetPosition(kPackageHeaderSize);
  for (int i = 0; i < count && Position() < size; ++i) {
    if (SkipEntry(*this) < 0) FormatError();
  }
  if (count < 0 || Position() >= size) {
    throw Exception(Gbk("文件 ") + fileName_ + Gbk(" 中没有第 ") + std::to_string(count) +
                    Gbk(" 个数据项"));
  }
}

void TVelFile::AddEntry(TStream& source, std::string_view name, bool compress) {
  // A file shorter than the header record gets a fresh header first.
  if (Size() < kPackageHeaderSize) InitFile();
  // A live entry of the same name is replaced: the new content goes to the
  // end first, and only once it is whole is the old one marked deleted (it
  // stays in the chain), so a write that fails loses neither.
  const int existing = IndexOfEntry(name);
  // The new entry always goes at the end of the file.
  const int64_t start = Seek(0, SeekOrigin::End);
  const int status = WriteEntry(*this, source, name, nullptr, compress, TodayDosDateTime(machine_));
  if (status != kEntryOk) {
    // A half-written entry would break the chain for every later reader.
    try {
      // The file is cut back to where the new entry began. A failure to do so is dropped, so the
      // write error is the one reported.
      SetSize(start);
    } catch (const Exception&) {
    }
    throw Exception(Gbk("无法向文件 ") + fileName_ + Gbk(" 添加数据项 ") + std::string(name) +
                    Gbk("：") + EntryStatusText(status));
  }
  // The old index still points at the old entry, because the new one was appended after it.
  if (existing >= 0) DeleteEntry(existing);
}

// This sets the deleted flag in the entry's own header. The entry's bytes and its place in the
// chain stay.
void TVelFile::DeleteEntry(int index) {
  SkipEntries(index);
  const int64_t position = Position();
  const Peeked peeked = Peek();
  if (!peeked.valid()) FormatError();
  EntryHeader header = peeked.header;
  header.flags |= kDeletedFlag;
  uint8_t bytes[kEntryHeaderSize];
  header.To(bytes);
  SetPosition(position);
  WriteBuffer(bytes, kEntryHeaderSize);
}

// This always raises, naming the file, the index and the status text.
void TVelFile::EntryFailed(int index, int status) {
  throw Exception(Gbk("读取文件 ") + fileName_ + Gbk(" 的第 ") + std::to_string(index) +
                  Gbk(" 个数据项失败：") + EntryStatusText(status));
}

void TVelFile::ExtractEntry(int index, TStream& dest) {
  SkipEntries(index);
  const int status = ReadEntry(dest, *this, nullptr);
  if (status != kEntryOk) EntryFailed(index, status);
}

// This returns false when no live entry has the name. Otherwise it returns true or raises.
bool TVelFile::LoadEntry(std::string_view name, Dataset& dataset) {
  const int index = IndexOfEntry(name);
  if (index < 0) return false;
  return LoadEntryAt(index, dataset);
}

// The entry is inflated in memory rather than through a temporary file:
// nothing can be left behind, and two loads never share a file name.
bool TVelFile::LoadEntryAt(int index, Dataset& dataset) {
  SkipEntries(index);
  const Peeked peeked = Peek();
  if (!peeked.valid()) FormatError();
  TMemStream content;
  // Room for the content is taken up front only when the recorded size is
  // plausible for the bytes in the file; otherwise the stream grows with what
  // the entry really holds, so a lying size costs no memory.
  const uint64_t recorded = peeked.header.uncompressedSize;
  const int64_t span = static_cast<int64_t>(peeked.header.Span());
  // For example, 1000 compressed bytes allow up to 1000 * 64 + 65536 = 129536 bytes to be
  // reserved. ReadEntry then writes over the reserved bytes from the start.
  if (Size() - Position() >= span &&
      recorded <= uint64_t{peeked.header.compressedSize} * 64 + 65536) {
    content.SetSize(static_cast<int64_t>(recorded));
    content.SetPosition(0);
  }
  const int status = ReadEntry(content, *this, nullptr);
  if (status != kEntryOk) EntryFailed(index, status);
  try {
    // Any reading other than "standard" is traced with the file and entry names.
    const std::string reading =
        ReadAdtg(content.Memory(), static_cast<size_t>(content.Size()), dataset);
    // A fallback reading of an ambiguous encoding made sense of the rows:
    // worth knowing when prices look wrong.
    if (reading != "standard")
      TraceLine(machine_, Gbk("文件 ") + fileName_ + Gbk(" 的数据项 ") + peeked.name + Gbk(" 按 ") +
                              reading + Gbk(" 方式读取"));
  } catch (const Exception& e) {
    // Parse errors are raised again, naming the file and the entry.
    throw Exception(Gbk("文件 ") + fileName_ + Gbk(" 的数据项 ") + peeked.name +
                    Gbk(" 不是有效的记录集：") + e.Message());
  }
  return true;
}

// ---------------------------------------------------------------------------
// TXxjFile

TXxjFile::TXxjFile(Machine& machine, const std::string& fileName, uint16_t mode)
    : TVelFile(machine) {
  // The base is built without opening a file, and Open runs here once this object is fully
  // constructed.
  Open(fileName, mode);
}

void TXxjFile::InitFile() {
  // The kind is set before the base writes the header, so a new file records it.
  Header().SetKind(kXxjPackageKind);
  TVelFile::InitFile();
}

bool TXxjFile::ReadHeader() {
  // A file opens only when the base accepts its version and its kind is kXxjPackageKind.
  return TVelFile::ReadHeader() && Header().Kind() == kXxjPackageKind;
}

// This returns -1 when bit 30 of the header's library id is set, and otherwise the id itself.
int TXxjFile::QuotaLibraryId() const {
  const int32_t id = Header().LibraryId();
  return (id & 0x40000000) != 0 ? -1 : id;
}

}  // namespace xxj
