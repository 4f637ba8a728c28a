/*
 * Keeps a file of named tables behind a fixed header. The in-memory header_ holds the signature,
 * magic, version, table count, ident and period text, a directory of offset/size slots and a rows
 * counter, and names_ mirrors the directory with each name read from its table's blob. Reading
 * looks a name up in names_, reads that slot's bytes and inflates what follows the blob's 9-byte
 * header and name. Writing builds a blob, appends it at the end of the file, commits it to the
 * directory in one header write, then closes the gap a replaced table leaves. Deleting drops the
 * slot, moves the later blobs down and rewrites the header.
 */
#include "filedb/VelDatabase.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "filedb/MatrixData.h"
#include "filedb/MemStream.h"
#include "filedb/TableCompression.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/LittleEndian.h"
#include "support/base/Stream.h"
#include "support/base/TextEncoding.h"
#include "support/base/TextRoutines.h"

namespace xxj {

namespace {

constexpr uint32_t kFileMagic = 0x07FCE7A4;
constexpr uint32_t kBlobMagic = 0x77FCE7AD;
constexpr char kPeriodKey[] = "Qw!8sN%d3$Lm^7tR&b2+Kp*j";
constexpr char kSignatureText[] = "Velmora Database V2.0";
constexpr char kSignatureWords[] = "VELMORA DATABASE";

// Header fields.
constexpr int kSignatureAt = 0, kSignatureWidth = 32;
constexpr int kMagicAt = 32;
constexpr int kVersionAt = 36;
constexpr int kTableCountAt = 40;
constexpr int kIdentAt = 44, kIdentWidth = 12;
constexpr int kPeriodAt = 56, kPeriodWidth = 16;
// Slots are 8 bytes each: offset, then size. With at most 246 tables the directory ends at 76 + 8
// * 246 = 2044, exactly where the rows counter starts.
constexpr int kDirectoryAt = 76;
constexpr int kRowsWrittenAt = 2044;

// Table blob header: magic, content size, name length.
constexpr int kBlobHeaderSize = 9;
// Listing a table reads its blob header and the longest name.
constexpr int kNameProbeSize = 264;
// deflate never expands by more than this factor's inverse, so a content
// size far beyond it marks a damaged blob before anything is allocated.
constexpr int64_t kMaxInflateRatio = 1040;
constexpr int64_t kMoveChunk = 1 << 20;

}  // namespace

// The blob is the 9-byte header (magic, signed content size, name length), then the name, then the
// compressed form. Example: a 100-byte blob with a 6-byte name has its data at 15, so dataSize is
// 85, and a content size above 85 * 1040 + 64 = 88464 is refused before InflateTableForm allocates
// anything.
bool TFileDB::InflateBlob(const uint8_t* blob, int64_t size, TMemStream& form, bool* exact) {
  if (exact) *exact = false;
  form.Clear();
  if (size < kBlobHeaderSize) return false;
  const auto magic = LoadLE<uint32_t>(blob);
  const auto contentSize = LoadLE<int32_t>(blob + 4);
  const int64_t dataAt = kBlobHeaderSize + blob[8];
  const int64_t dataSize = size - dataAt;
  if (magic != kBlobMagic || contentSize <= 0 || dataSize <= 0) return false;
  if (contentSize > dataSize * kMaxInflateRatio + 64) return false;
  return InflateTableForm(blob + dataAt, dataSize, contentSize, form, exact);
}

std::string ScramblePeriod(std::string_view text) {
  std::string result(text);
  for (size_t i = 0; i < result.size(); ++i)
    result[i] = static_cast<char>(result[i] ^ kPeriodKey[i % 24]);
  return result;
}

TFileDB::TFileDB(Machine& machine, const std::string& fileName)
    : fileName_(fileName), shownName_(NameInMessages(machine, fileName)) {
  // An existing file is opened for writing if possible; only a missing file is created.
  if (machine.FileExists(fileName_))
    Open(machine, true);
  else
    Create(machine);
}

TFileDB::TFileDB(Machine& machine, const std::string& fileName, ReadOnly) : fileName_(fileName) {
  Open(machine, false);
}

TFileDB::~TFileDB() = default;

void TFileDB::Open(Machine& machine, bool writable) {
  std::string reason;
  if (writable) {
    // When the read-write open fails, the code falls through to a read-only open and marks the
    // database read-only instead of failing.
    file_ = machine.OpenFile(fileName_, FileAccess::ReadWrite, kShareReadWrite,
                             FileDisposition::OpenExisting);
  }
  if (!file_) {
    readOnly_ = true;
    file_ = machine.OpenFile(fileName_, FileAccess::Read, kShareReadWrite,
                             FileDisposition::OpenExisting, &reason);
  }
  if (!file_) throw EFOpenError(Gbk("无法打开文件") + shownName_ + Gbk("：") + reason);
  // A file shorter than the header leaves the rest of header_ zero, and the check below then
  // rejects it unless the magic and signature were read.
  ReadAtMost(0, header_.data(), kHeaderSize);
  if (!HeaderIsValid()) {
    file_.reset();
    throw Exception(Gbk("无效的Velmora数据库文件格式"));
  }
  LoadNames();
}

void TFileDB::Create(Machine& machine) {
  std::string reason;
  file_ = machine.OpenFile(fileName_, FileAccess::ReadWrite, kShareReadWrite,
                           FileDisposition::CreateNew, &reason);
  // CreateNew refuses an existing file, so a file that appears after the existence check is not
  // overwritten.
  if (!file_) throw EFCreateError(Gbk("无法创建文件") + shownName_ + Gbk("：") + reason);
  header_.fill(0);
  SetShortText(kSignatureAt, kSignatureWidth, kSignatureText);
  PutU32(kMagicAt, kFileMagic);
  PutU32(kVersionAt, 2);  // major 2, minor 0
  // The new file is exactly the 2048-byte header with no tables, so the first blob is appended at
  // offset 2048.
  WriteHeader();
}

bool TFileDB::HeaderIsValid() const {
  if (GetU32(kMagicAt) != kFileMagic) return false;
  // A count above 246 would make GetSlot read past the directory into the rows counter and beyond
  // the header.
  if (GetU32(kTableCountAt) > static_cast<uint32_t>(kMaxTables)) return false;
  // Upper-casing lets the signature words match in any case and anywhere within the 31 text bytes.
  return UpperAscii(GetShortText(kSignatureAt, kSignatureWidth)).find(kSignatureWords) !=
         std::string::npos;
}

void TFileDB::LoadNames() {
  const int count = static_cast<int>(GetU32(kTableCountAt));
  names_.clear();
  for (int i = 0; i < count; ++i) {
    // A slot outside the file lists with whatever name bytes can be read, so
    // the names keep lining up with the directory.
    uint8_t probe[kNameProbeSize] = {};
    const int64_t got = ReadAtMost(GetSlot(i).offset, probe, kNameProbeSize);
    // The name length is the blob's length byte, cut to what was actually read. Example: a slot
    // with only 5 bytes left in the file gives got - 9 = -4, clamped to 0, so the table lists
    // under an empty name.
    const int64_t length =
        std::clamp<int64_t>(std::min<int64_t>(probe[8], got - kBlobHeaderSize), 0, 255);
    const std::string name = ScrambleText(std::string_view(
        reinterpret_cast<const char*>(probe + kBlobHeaderSize), static_cast<size_t>(length)));
    names_.emplace_back(TrimText(name));
  }
}

std::string TFileDB::TableName(int index) const {
  if (index < 0 || index >= TableCount()) return {};
  return names_[static_cast<size_t>(index)];
}

int TFileDB::IndexOfTable(std::string_view name) const {
  // The first match wins when two stored names differ only in ASCII case.
  for (int i = 0; i < TableCount(); ++i)
    if (SameTextAscii(names_[static_cast<size_t>(i)], name)) return i;
  return -1;
}

bool TFileDB::ReadTableForm(std::string_view name, TMemStream& form) {
  TMemStream blob;
  return ReadTableBlobAndForm(name, blob, form);
}

bool TFileDB::ReadTableBlobAndForm(std::string_view name, TMemStream& blob, TMemStream& form) {
  form.Clear();
  try {
    // A failed read, a damaged blob or an exception from either step all end below with both
    // streams empty.
    if (ReadTableBlob(name, blob) && InflateBlob(blob.Memory(), blob.Size(), form))
      return true;
  } catch (const std::exception&) {
  }
  blob.Clear();
  form.Clear();
  return false;
}

bool TFileDB::BlobCarriesName(const uint8_t* blob, int64_t size, std::string_view tableName) {
  // The size is checked before blob[8] is read, and the length byte must equal the name's length,
  // so a name that is merely a prefix does not match.
  if (size < kBlobHeaderSize || tableName.size() > 255 || blob[8] != tableName.size() ||
      size < kBlobHeaderSize + blob[8])
    return false;
  const std::string scrambled = ScrambleText(tableName);
  return std::memcmp(blob + kBlobHeaderSize, scrambled.data(), scrambled.size()) == 0;
}

std::unique_ptr<TMatrix> TFileDB::ReadTable(std::string_view name) {
  TMemStream form;
  return ReadTableForm(name, form) ? TableFromForm(form) : nullptr;
}

std::unique_ptr<TMatrix> TFileDB::TableFromForm(TMemStream& form) {
  try {
    auto matrix = std::make_unique<TMatrix>();
    form.SetPosition(0);
    matrix->LoadFromStream(form);
    return matrix;
  } catch (const std::exception&) {
    // A damaged table reads as absent; the caller goes on with the others.
    return nullptr;
  }
}

std::string TFileDB::StoredTableName(std::string_view name) {
  // Cutting to 255 bytes before trimming keeps the result within the one-byte name length that
  // BuildTableBlob writes.
  return std::string(TrimText(name.substr(0, std::min<size_t>(name.size(), 255))));
}

std::string TFileDB::TableNameForWrite(std::string_view name) const {
  std::string tableName = StoredTableName(name);
  // A table that replaces one of the same name takes that one's slot.
  if (IndexOfTable(tableName) < 0 && TableCount() >= kMaxTables)
    throw Exception(Gbk("存储表已经达到最大个数！"));
  return tableName;
}

// The blob is in the file: only now does the directory name it, and only now
// is a table of the same name retired, so a write that fails keeps the old
// table. The directory changes in one header write; the old blob's gap is
// closed after it.
void TFileDB::CommitTable(const std::string& tableName, int64_t offset, int64_t size,
                          uint32_t rowCount) {
  // Copies of the header and the names let a failed header write restore the directory in memory
  // as it was.
  const std::array<uint8_t, kHeaderSize> savedHeader = header_;
  const std::vector<std::string> savedNames = names_;
  const int replaced = IndexOfTable(tableName);
  const Slot retired = replaced >= 0 ? GetSlot(replaced) : Slot{0, 0};
  if (replaced >= 0) RemoveFromDirectory(replaced);
  const int index = TableCount();
  // The new slot always goes last. Example: replacing table 1 of 3 removes it (count 2), then puts
  // the new slot at index 2 (count 3 again).
  SetSlot(index, {static_cast<uint32_t>(offset), static_cast<uint32_t>(size)});
  PutU32(kTableCountAt, static_cast<uint32_t>(index + 1));
  PutU32(kRowsWrittenAt, GetU32(kRowsWrittenAt) + rowCount);
  names_.push_back(tableName);
  try {
    WriteHeader();
  } catch (...) {
    header_ = savedHeader;
    names_ = savedNames;
    // Cutting the file back at the blob's offset removes the appended blob, so the file ends as it
    // did before the call.
    CutBackAfterFailure(offset);
    throw;
  }
  if (replaced < 0) return;
  // The new blob lies after the retired one, so CloseGap moves it down as well and adjusts its
  // slot; the second header write records that.
  CloseGap(retired);
  WriteHeader();
}

// Writes blob at the end of the file; a write that fails is cut off again, so
// the next table does not land after a partial blob. Returns the offset.
int64_t TFileDB::AppendBlob(const void* blob, int64_t size) {
  // Never below kHeaderSize, so a blob is not written over the header even in a file shorter than
  // 2048 bytes.
  const int64_t offset = std::max<int64_t>(FileSize(), kHeaderSize);
  // Slots store 32-bit offsets and sizes, so a blob must end at or before 4 GB.
  if (offset + size > UINT32_MAX)
    throw Exception(Gbk("文件") + shownName_ +
                    Gbk("已达到定额库文件的最大长度（4GB），无法再写入"));
  try {
    WriteAt(offset, blob, size);
  } catch (...) {
    CutBackAfterFailure(offset);
    throw;
  }
  return offset;
}

void TFileDB::BuildTableBlob(std::string_view tableName, const uint8_t* form, int64_t formSize,
                             TMemStream& blob) {
  // The content size field is a signed 32-bit value.
  if (formSize > INT32_MAX)
    throw Exception(Gbk("表") + std::string(tableName) + Gbk("太大，超出了定额库文件的限制"));
  blob.Clear();
  WriteLE(blob, kBlobMagic);
  WriteLE(blob, static_cast<int32_t>(formSize));
  // tableName is expected to be a stored name of at most 255 bytes, since its length must fit this
  // one byte.
  WriteLE(blob, static_cast<uint8_t>(tableName.size()));
  const std::string scrambled = ScrambleText(tableName);
  blob.WriteBuffer(scrambled.data(), static_cast<int64_t>(scrambled.size()));
  CompressTableForm(form, formSize, blob);
}

TMatrix& TFileDB::WriteTable(std::string_view name, TMatrix& matrix) {
  // Resolving the name first raises the table-limit error before the matrix is serialized and
  // compressed.
  const std::string tableName = TableNameForWrite(name);
  TMemStream blob;
  {
    TMemStream content;
    matrix.SaveToStream(content);
    BuildTableBlob(tableName, content.Memory(), content.Size(), blob);
  }
  // WriteTableBlob resolves the name again; the already trimmed name comes back unchanged.
  WriteTableBlob(tableName, blob.Memory(), blob.Size(), static_cast<uint32_t>(matrix.RowCount()));
  return matrix;
}

bool TFileDB::ReadTableBlob(std::string_view name, TMemStream& blob) {
  blob.Clear();
  const int index = IndexOfTable(name);
  if (index < 0) return false;
  const Slot slot = GetSlot(index);
  // A slot reaching past the end of the file, or one of size zero, reads as an absent table rather
  // than raising.
  if (!SlotInFile(slot) || slot.size == 0) return false;
  blob.ReserveExactly(slot.size);
  // ReadAt raises when fewer than slot.size bytes arrive.
  ReadAt(slot.offset, blob.Extend(slot.size), slot.size);
  return true;
}

void TFileDB::WriteTableBlob(std::string_view name, const uint8_t* blob, int64_t size,
                             uint32_t rowCount) {
  const std::string tableName = TableNameForWrite(name);
  const int64_t offset = AppendBlob(blob, size);
  CommitTable(tableName, offset, size, rowCount);
}

void TFileDB::WriteTableForm(std::string_view name, const uint8_t* form, int64_t formSize,
                             uint32_t rowCount) {
  const std::string tableName = TableNameForWrite(name);
  TMemStream blob;
  BuildTableBlob(tableName, form, formSize, blob);
  WriteTableBlob(tableName, blob.Memory(), blob.Size(), rowCount);
}

bool TFileDB::DeleteTable(std::string_view name) {
  const int index = IndexOfTable(name);
  if (index < 0) return false;
  const Slot slot = GetSlot(index);
  // The slot is taken out of the directory first so that CloseGap shifts only the remaining
  // tables' offsets.
  RemoveFromDirectory(index);
  CloseGap(slot);
  WriteHeader();
  return true;
}

// Drops slot index and its name from the directory in memory; the blob stays
// in the file until its gap is closed.
void TFileDB::RemoveFromDirectory(int index) {
  const int count = TableCount();
  // Later slots move down by one, keeping the directory in the same order as names_.
  for (int i = index; i + 1 < count; ++i) SetSlot(i, GetSlot(i + 1));
  PutU32(kTableCountAt, static_cast<uint32_t>(count - 1));
  names_.erase(names_.begin() + index);
}

// Moves the blobs after a retired one down over it and shrinks the file. A
// slot that points outside the file leaves no gap: moving bytes for it would
// damage the tables that are there.
void TFileDB::CloseGap(Slot retired) {
  // A retired slot inside the header, such as {0, 0}, has nothing to remove.
  if (!SlotInFile(retired) || retired.offset < kHeaderSize) return;
  const int64_t fileSize = FileSize();
  const int64_t end = static_cast<int64_t>(retired.offset) + retired.size;
  // Moving toward the start chunk by chunk never overwrites bytes not yet read.
  std::vector<uint8_t> chunk(
      static_cast<size_t>(std::min(kMoveChunk, std::max<int64_t>(fileSize - end, 0))));
  for (int64_t from = end; from < fileSize; from += kMoveChunk) {
    const int64_t n = std::min(kMoveChunk, fileSize - from);
    ReadAt(from, chunk.data(), n);
    WriteAt(from - retired.size, chunk.data(), n);
  }
  Truncate(fileSize - retired.size);
  for (int i = 0; i < TableCount(); ++i) {
    Slot other = GetSlot(i);
    if (other.offset > retired.offset) {
      other.offset -= retired.size;
      SetSlot(i, other);
    }
  }
}

void TFileDB::SetIdent(std::string_view text) {
  // The ident keeps at most 11 bytes after its length byte.
  SetShortText(kIdentAt, kIdentWidth, text);
  WriteHeader();
}

std::string TFileDB::GetIdent() const {
  return GetShortText(kIdentAt, kIdentWidth);
}

void TFileDB::SetPeriodText(std::string_view text) {
  SetShortText(kPeriodAt, kPeriodWidth,
               ScramblePeriod(text.substr(0, std::min<size_t>(text.size(), kPeriodWidth - 1))));
  WriteHeader();
}

std::string TFileDB::GetPeriodText() const {
  return ScramblePeriod(GetShortText(kPeriodAt, kPeriodWidth));
}

uint32_t TFileDB::RowsWritten() const {
  return GetU32(kRowsWrittenAt);
}

std::string TFileDB::GetSignature() const {
  return GetShortText(kSignatureAt, kSignatureWidth);
}

int TFileDB::VersionMajor() const {
  // The version is stored as one 32-bit value from Create; its low 16 bits read as major and its
  // high 16 bits as minor.
  return LoadLE<uint16_t>(header_.data() + kVersionAt);
}

int TFileDB::VersionMinor() const {
  return LoadLE<uint16_t>(header_.data() + kVersionAt + 2);
}

uint32_t TFileDB::TableOffset(int index) const {
  // Out-of-range indexes give 0 here and in TableSize instead of raising.
  return index >= 0 && index < TableCount() ? GetSlot(index).offset : 0;
}

uint32_t TFileDB::TableSize(int index) const {
  return index >= 0 && index < TableCount() ? GetSlot(index).size : 0;
}

void TFileDB::Flush() {
  if (!file_->Flush()) RaiseFileError("flush");
}

// ---------------------------------------------------------------- header and file

TFileDB::Slot TFileDB::GetSlot(int index) const {
  // Example: slot 2 holds its offset at 92 and its size at 96.
  return {GetU32(kDirectoryAt + 8 * index), GetU32(kDirectoryAt + 8 * index + 4)};
}

void TFileDB::SetSlot(int index, Slot slot) {
  PutU32(kDirectoryAt + 8 * index, slot.offset);
  PutU32(kDirectoryAt + 8 * index + 4, slot.size);
}

bool TFileDB::SlotInFile(Slot slot) const {
  // Adding in 64 bits keeps a large offset plus size from wrapping past 4 GB and passing the
  // check.
  return static_cast<int64_t>(slot.offset) + slot.size <= FileSize();
}

void TFileDB::SetShortText(int offset, int width, std::string_view text) {
  // The field is a length byte followed by the text, zero-padded. Example: "ABC" at width 12
  // stores 3, "ABC" and eight zeros.
  const size_t length = std::min<size_t>(text.size(), static_cast<size_t>(width - 1));
  std::fill(header_.begin() + offset, header_.begin() + offset + width, 0);
  header_[static_cast<size_t>(offset)] = static_cast<uint8_t>(length);
  std::memcpy(header_.data() + offset + 1, text.data(), length);
}

std::string TFileDB::GetShortText(int offset, int width) const {
  const size_t length =
      std::min<size_t>(header_[static_cast<size_t>(offset)], static_cast<size_t>(width - 1));
  return std::string(reinterpret_cast<const char*>(header_.data() + offset + 1), length);
}

uint32_t TFileDB::GetU32(int offset) const {
  return LoadLE<uint32_t>(header_.data() + offset);
}

void TFileDB::PutU32(int offset, uint32_t value) {
  StoreLE(header_.data() + offset, value);
}

void TFileDB::WriteHeader() {
  WriteAt(0, header_.data(), kHeaderSize);
}

int64_t TFileDB::FileSize() const {
  return file_->Size();
}

int64_t TFileDB::ReadAtMost(int64_t offset, void* buffer, int64_t count) {
  // A failed seek reads nothing, and callers see the shortfall.
  if (file_->Seek(offset, SeekOrigin::Begin) != offset) return 0;
  int64_t total = 0;
  while (total < count) {
    const int64_t n = file_->Read(static_cast<uint8_t*>(buffer) + total, count - total);
    // Read may return fewer bytes than asked, so the loop continues until end of file or an error.
    if (n <= 0) break;
    total += n;
  }
  return total;
}

void TFileDB::ReadAt(int64_t offset, void* buffer, int64_t count) {
  if (ReadAtMost(offset, buffer, count) != count) RaiseFileError("read");
}

void TFileDB::WriteAt(int64_t offset, const void* buffer, int64_t count) {
  if (file_->Seek(offset, SeekOrigin::Begin) != offset) RaiseFileError("write");
  int64_t total = 0;
  while (total < count) {
    const int64_t n = file_->Write(static_cast<const uint8_t*>(buffer) + total, count - total);
    // A write that makes no progress raises instead of looping forever.
    if (n <= 0) RaiseFileError("write");
    total += n;
  }
}

void TFileDB::Truncate(int64_t size) {
  // Resizing seeks to the new end and sets the end of file there, which both shrinks the file for
  // CloseGap and cuts off a partial blob.
  if (file_->Seek(size, SeekOrigin::Begin) != size || !file_->SetEndOfFile())
    RaiseFileError("resize");
}

// The cut is tried only: the failure that asks for it is the one to report.
void TFileDB::CutBackAfterFailure(int64_t size) noexcept {
  try {
    Truncate(size);
  } catch (...) {
  }
}

// Names the file and the machine's reason; a read that ends early without
// one met the end of a file shorter than its table list says.
void TFileDB::RaiseFileError(const char* what) const {
  const std::string_view step = what;
  std::string reason = file_->LastError();
  // With no reason from the machine, a read falls back to its own text and other steps to a
  // general one.
  if (reason.empty()) reason = Gbk(step == "read" ? "文件不完整" : "原因不明");
  std::string message;
  if (step == "read")
    message = Gbk("无法读取文件") + shownName_ + Gbk("：");
  else if (step == "resize")
    message = Gbk("无法改变文件") + shownName_ + Gbk("的大小：");
  else if (step == "flush")
    message = Gbk("无法把文件") + shownName_ + Gbk("写入磁盘：");
  else
    message = Gbk("无法写入文件") + shownName_ + Gbk("：");
  throw Exception(message + reason);
}

}  // namespace xxj
