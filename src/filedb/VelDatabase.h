#pragma once
// The file database: one file holding up to 246 named tables behind a fixed
// 2048-byte header. Quota libraries (.Dek) and file-database price packages
// are such files. Tables are read whole, replaced whole and deleted with the
// file compacted; every change is written through at once.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xxj {

class FileHandle;
class Machine;
class TMatrix;
class TMemStream;

// XORs the period text of a package with its fixed key; applying it again
// restores the text.
std::string ScramblePeriod(std::string_view text);

class TFileDB {
 public:
  static constexpr int kHeaderSize = 2048;
  static constexpr int kMaxTables = 246;

  // Opens the file database at fileName (a path as the machine takes it),
  // creating it when the file does not exist. A file that cannot be written
  // is opened read-only. Raises EFOpenError / EFCreateError when the file
  // cannot be opened or created, and "无效的Velmora数据库文件格式" when it is not
  // a file database.
  TFileDB(Machine& machine, const std::string& fileName);
  // Opens the existing file database at fileName for reading only, as an
  // inspection does: it is never created, and never opened for writing.
  // Raises as above, EFOpenError for a missing file.
  struct ReadOnly {};
  TFileDB(Machine& machine, const std::string& fileName, ReadOnly);
  TFileDB(const TFileDB&) = delete;
  TFileDB& operator=(const TFileDB&) = delete;
  virtual ~TFileDB();

  int TableCount() const { return static_cast<int>(names_.size()); }
  // Empty for an index outside 0 .. TableCount - 1.
  std::string TableName(int index) const;
  // Names compare without regard to ASCII case; -1 when absent.
  int IndexOfTable(std::string_view name) const;

  // A new table positioned on its first row, or null when the name is absent
  // or the table is damaged; never raises for a damaged table.
  std::unique_ptr<TMatrix> ReadTable(std::string_view name);
  // The table a stream form holds, positioned on its first row; null when the
  // form is damaged. Never raises for a damaged form.
  static std::unique_ptr<TMatrix> TableFromForm(TMemStream& form);
  // The table's stream form as stored, inflated; false (and form empty) when
  // the name is absent or the blob is damaged. Never raises for a damaged table.
  bool ReadTableForm(std::string_view name, TMemStream& form);
  // The table's blob exactly as stored and the stream form inflated from it;
  // false (and both empty) as ReadTableForm is. Never raises for a damaged
  // table.
  bool ReadTableBlobAndForm(std::string_view name, TMemStream& blob, TMemStream& form);
  // Stores matrix under the trimmed name, replacing a table of that name, and
  // leaves matrix at its end. Raises "存储表已经达到最大个数！" when all 246
  // slots are taken, and a file error when the file cannot be written.
  TMatrix& WriteTable(std::string_view name, TMatrix& matrix);
  // Stores the formSize bytes at form, a table's stream form holding rowCount
  // rows, as table name. Same guarantees as WriteTable.
  void WriteTableForm(std::string_view name, const uint8_t* form, int64_t formSize,
                      uint32_t rowCount);

  // The name a table given as name is stored under: trimmed, at most 255 bytes.
  static std::string StoredTableName(std::string_view name);
  // The blob of a table named tableName (a stored name) whose
  // stream form is the formSize bytes at form: header, scrambled name and the
  // compressed form. Touches no file and nothing shared, so the blobs of
  // several tables can be built at once on different threads.
  static void BuildTableBlob(std::string_view tableName, const uint8_t* form, int64_t formSize,
                             TMemStream& blob);
  // A table's blob exactly as stored (header, name and compressed data);
  // false when the name is absent or the blob lies outside the file.
  bool ReadTableBlob(std::string_view name, TMemStream& blob);
  // Whether the size bytes of a blob at blob carry tableName (a stored name)
  // as BuildTableBlob writes it.
  static bool BlobCarriesName(const uint8_t* blob, int64_t size, std::string_view tableName);
  // Stores a blob, built by BuildTableBlob or taken with ReadTableBlob,
  // unchanged under name, replacing a table of that name, and counts rowCount
  // rows written. The blob's own name should be the one given.
  void WriteTableBlob(std::string_view name, const uint8_t* blob, int64_t size, uint32_t rowCount);
  // The stream form a table's blob (as ReadTableBlob gives it) holds,
  // inflated as ReadTableForm inflates it; false (and form empty) for a
  // damaged blob. exact, when given, tells whether the blob was whole to its
  // last byte: its zlib stream of exactly the content size, nothing after it.
  static bool InflateBlob(const uint8_t* blob, int64_t size, TMemStream& form,
                          bool* exact = nullptr);
  // Removes the table and closes the gap; false when the name is absent.
  bool DeleteTable(std::string_view name);

  void SetIdent(std::string_view text);
  std::string GetIdent() const;
  void SetPeriodText(std::string_view text);
  std::string GetPeriodText() const;
  // Rows of every table ever written to this file.
  uint32_t RowsWritten() const;

  // The header as stored, for inspection.
  std::string GetSignature() const;
  int VersionMajor() const;
  int VersionMinor() const;
  // Where table index's blob lies in the file, as the directory says.
  uint32_t TableOffset(int index) const;
  uint32_t TableSize(int index) const;

  const std::string& FileName() const { return fileName_; }
  int64_t FileSize() const;
  bool IsReadOnly() const { return readOnly_; }
  // Makes everything written so far durable on disk, so a library saved to a
  // new file can safely replace the original.
  void Flush();

 private:
  struct Slot {
    uint32_t offset;
    uint32_t size;
  };

  void Open(Machine& machine, bool writable);
  void Create(Machine& machine);
  void LoadNames();
  std::string TableNameForWrite(std::string_view name) const;
  int64_t AppendBlob(const void* blob, int64_t size);
  void CommitTable(const std::string& tableName, int64_t offset, int64_t size, uint32_t rowCount);
  void RemoveFromDirectory(int index);
  void CloseGap(Slot retired);
  bool HeaderIsValid() const;
  Slot GetSlot(int index) const;
  void SetSlot(int index, Slot slot);
  bool SlotInFile(Slot slot) const;
  void SetShortText(int offset, int width, std::string_view text);
  std::string GetShortText(int offset, int width) const;
  uint32_t GetU32(int offset) const;
  void PutU32(int offset, uint32_t value);
  void WriteHeader();
  void ReadAt(int64_t offset, void* buffer, int64_t count);
  int64_t ReadAtMost(int64_t offset, void* buffer, int64_t count);
  void WriteAt(int64_t offset, const void* buffer, int64_t count);
  void Truncate(int64_t size);
  void CutBackAfterFailure(int64_t size) noexcept;
  [[noreturn]] void RaiseFileError(const char* what) const;

  std::string fileName_;
  std::string shownName_;  // as messages name it
  std::unique_ptr<FileHandle> file_;
  std::array<uint8_t, kHeaderSize> header_{};
  std::vector<std::string> names_;
  bool readOnly_ = false;
};

}  // namespace xxj
