/*
 * Reads executables through a stream by seeking to fixed header offsets, each read going through
 * At, so a field lying past the file's end turns the whole answer into none rather than an error.
 * ElfImageEnd and PeImageEnd each take the furthest byte named by the header tables and by every
 * entry those tables list; ExecutableImageEnd chooses between them by the ELF magic. ReadPeHeaders
 * locates the COFF and optional headers once, and PeHeaders turns them into the file offsets that
 * CertificatesOf, PeImageEnd and UpdatePeChecksum reuse. Every helper moves the stream's position.
 */
#include "app/ExecutableImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "support/base/LittleEndian.h"
#include "support/base/Stream.h"

namespace xxj {
namespace {

// Reads a little-endian number at offset; none past the file's end.
template <class T>
std::optional<T> At(TStream& file, int64_t offset) {
  // A negative offset can arise from header arithmetic, and it is refused before any seek.
  if (offset < 0) return std::nullopt;
  unsigned char bytes[sizeof(T)];
  file.SetPosition(offset);
  // A short read means the field lies wholly or partly past the end of the file.
  if (file.Read(bytes, sizeof bytes) != static_cast<int64_t>(sizeof bytes)) return std::nullopt;
  return LoadLE<T>(bytes);
}

bool StartsWith(TStream& file, const char* magic, size_t length) {
  char head[4] = {};
  file.SetPosition(0);
  return file.Read(head, static_cast<int64_t>(length)) == static_cast<int64_t>(length) &&
         std::memcmp(head, magic, length) == 0;
}

// Four bytes with no terminator; StartsWith compares only the length it is given.
constexpr char kElfMagic[] = "\177ELF";

// Field offsets of the 32- and 64-bit ELF layouts.
struct ElfLayout {
  int phoff, shoff, phentsize, phnum, shentsize, shnum;
  int sectionOffset, sectionSize;  // inside a section header
  int segmentOffset, segmentSize;  // inside a program header
  bool wide;
};
// The 32-bit table is chosen for ELF class byte 1; for example, the program-header offset lies at
// 0x1C here and at 0x20 in the 64-bit table.
constexpr ElfLayout kElf32 = {0x1C, 0x20, 0x2A, 0x2C, 0x2E, 0x30, 0x10, 0x14, 0x04, 0x10, false};
constexpr ElfLayout kElf64 = {0x20, 0x28, 0x36, 0x38, 0x3A, 0x3C, 0x18, 0x20, 0x08, 0x20, true};
// Sections of this type occupy no bytes in the file, so their size must not extend the image.
constexpr uint32_t kSectionWithoutBytes = 8;  // SHT_NOBITS

std::optional<int64_t> Address(TStream& file, int64_t offset, bool wide) {
  if (wide) {
    const auto value = At<uint64_t>(file, offset);
    // Capping each value at half of INT64_MAX keeps an offset plus a size, both read this way,
    // from overflowing int64_t.
    if (!value || *value > uint64_t{INT64_MAX} / 2) return std::nullopt;
    return static_cast<int64_t>(*value);
  }
  const auto value = At<uint32_t>(file, offset);
  return value ? std::optional<int64_t>(*value) : std::nullopt;
}

std::optional<int64_t> ElfImageEnd(TStream& file) {
  const auto cls = At<uint8_t>(file, 4);
  const auto order = At<uint8_t>(file, 5);
  // Only little-endian files (order byte 1) of class 1 or 2 are read; any other value gives none.
  if (!cls || !order || *order != 1 || (*cls != 1 && *cls != 2)) return std::nullopt;
  const ElfLayout& elf = *cls == 2 ? kElf64 : kElf32;
  const auto phoff = Address(file, elf.phoff, elf.wide);
  const auto shoff = Address(file, elf.shoff, elf.wide);
  const auto phentsize = At<uint16_t>(file, elf.phentsize);
  const auto phnum = At<uint16_t>(file, elf.phnum);
  const auto shentsize = At<uint16_t>(file, elf.shentsize);
  const auto shnum = At<uint16_t>(file, elf.shnum);
  if (!phoff || !shoff || !phentsize || !phnum || !shentsize || !shnum) return std::nullopt;
  // The image reaches at least the end of both header tables, for example phoff 64 plus 56 times 3
  // entries ends at 232.
  int64_t end = std::max<int64_t>(*phoff + int64_t{*phentsize} * *phnum,
                                  *shoff + int64_t{*shentsize} * *shnum);
  for (int i = 0; i < *phnum; ++i) {
    const int64_t header = *phoff + int64_t{*phentsize} * i;
    const auto offset = Address(file, header + elf.segmentOffset, elf.wide);
    const auto size = Address(file, header + elf.segmentSize, elf.wide);
    if (!offset || !size) return std::nullopt;
    // A segment's file offset plus its size in the file.
    end = std::max(end, *offset + *size);
  }
  for (int i = 0; i < *shnum; ++i) {
    const int64_t header = *shoff + int64_t{*shentsize} * i;
    const auto type = At<uint32_t>(file, header + 4);
    const auto offset = Address(file, header + elf.sectionOffset, elf.wide);
    const auto size = Address(file, header + elf.sectionSize, elf.wide);
    if (!type || !offset || !size) return std::nullopt;
    if (*type != kSectionWithoutBytes) end = std::max(end, *offset + *size);
  }
  return end;
}

// Where the fields of a PE's headers lie; none when the file is no PE.
struct PeHeaders {
  int64_t coff = 0;
  int64_t optionalHeader = 0;
  uint16_t optionalSize = 0;
  uint16_t magic = 0;
  int64_t Checksum() const { return optionalHeader + 64; }
  // Data directory i, when the optional header is long enough to hold it.
  std::optional<int64_t> Directory(int i) const {
    // Directories start at 112 in a PE32+ optional header (magic 0x20B) and at 96 otherwise, eight
    // bytes each; directory 4 of a PE32+ needs an optionalSize of at least 152.
    const int64_t first = magic == 0x20B ? 112 : 96;
    if (first + 8 * (i + 1) > optionalSize) return std::nullopt;
    return optionalHeader + first + 8 * i;
  }
};

std::optional<PeHeaders> ReadPeHeaders(TStream& file) {
  // Offset 0x3C holds the file offset of the PE signature, which must read as the four bytes
  // "PE\0\0".
  if (!StartsWith(file, "MZ", 2)) return std::nullopt;
  const auto peOffset = At<uint32_t>(file, 0x3C);
  if (!peOffset || At<uint32_t>(file, *peOffset) != 0x00004550) return std::nullopt;  // "PE\0\0"
  PeHeaders pe;
  pe.coff = int64_t{*peOffset} + 4;
  // The COFF header is 20 bytes long, so the optional header follows it directly.
  pe.optionalHeader = pe.coff + 20;
  const auto optionalSize = At<uint16_t>(file, pe.coff + 16);
  const auto magic = At<uint16_t>(file, pe.optionalHeader);
  if (!optionalSize || !magic) return std::nullopt;
  pe.optionalSize = *optionalSize;
  pe.magic = *magic;
  return pe;
}

std::optional<CertificateTable> CertificatesOf(TStream& file, const PeHeaders& pe) {
  const std::optional<int64_t> directory = pe.Directory(4);
  if (!directory) return std::nullopt;
  const auto offset = At<uint32_t>(file, *directory);
  const auto size = At<uint32_t>(file, *directory + 4);
  // A zero offset or size in the directory means the image is unsigned.
  if (!offset || !size || *offset == 0 || *size == 0) return std::nullopt;
  return CertificateTable{*offset, *size};
}

std::optional<int64_t> PeImageEnd(TStream& file) {
  const std::optional<PeHeaders> pe = ReadPeHeaders(file);
  if (!pe) return std::nullopt;
  const auto sections = At<uint16_t>(file, pe->coff + 2);
  const auto symbolTable = At<uint32_t>(file, pe->coff + 8);
  const auto symbols = At<uint32_t>(file, pe->coff + 12);
  if (!sections || !symbolTable || !symbols) return std::nullopt;
  const int64_t sectionTable = pe->optionalHeader + pe->optionalSize;
  // Section headers are 40 bytes each, so three sections make a table that ends 120 bytes after it
  // starts.
  int64_t end = sectionTable + int64_t{40} * *sections;
  for (int i = 0; i < *sections; ++i) {
    const auto size = At<uint32_t>(file, sectionTable + 40 * i + 16);
    const auto offset = At<uint32_t>(file, sectionTable + 40 * i + 20);
    if (!size || !offset) return std::nullopt;
    // Raw size at +16 and raw offset at +20; a section with no raw data adds nothing, whatever its
    // offset.
    if (*size != 0) end = std::max(end, int64_t{*offset} + *size);
  }
  // Unstripped images keep a symbol table and its string table after the
  // sections; the string table starts with its own size.
  if (*symbolTable != 0) {
    // Symbols are 18 bytes each, and the string table begins right after the last one.
    const int64_t strings = int64_t{*symbolTable} + int64_t{18} * *symbols;
    const auto stringsSize = At<uint32_t>(file, strings);
    if (!stringsSize) return std::nullopt;
    end = std::max(end, strings + *stringsSize);
  }
  // A signed image ends with its certificate table.
  if (const auto certificates = CertificatesOf(file, *pe))
    end = std::max(end, certificates->offset + certificates->size);
  return end;
}

}  // namespace

bool LooksExecutable(TStream& file) {
  // Only the magic bytes are compared; the rest of the headers may still fail to read.
  return StartsWith(file, kElfMagic, 4) || StartsWith(file, "MZ", 2);
}

std::optional<CertificateTable> PeCertificateTable(TStream& file) {
  const std::optional<PeHeaders> pe = ReadPeHeaders(file);
  return pe ? CertificatesOf(file, *pe) : std::nullopt;
}

bool UpdatePeChecksum(TStream& file) {
  const std::optional<PeHeaders> pe = ReadPeHeaders(file);
  const int64_t size = file.Size();
  // The checksum field ends 68 bytes into the optional header, and it must lie wholly inside the
  // file.
  if (!pe || pe->optionalSize < 68 || pe->Checksum() + 4 > size) return false;
  // The sum of the file's 16-bit words with the carries folded back in,
  // the checksum field itself read as zero, plus the file's length.
  uint64_t sum = 0;
  std::vector<unsigned char> buffer(1 << 16);
  file.SetPosition(0);
  for (int64_t at = 0; at < size;) {
    const int64_t piece = std::min<int64_t>(size - at, static_cast<int64_t>(buffer.size()));
    file.ReadBuffer(buffer.data(), piece);
    for (int64_t i = 0; i < piece; i += 2) {
      const int64_t offset = at + i;
      // Words that start within the four bytes of the checksum field count as zero.
      if (offset >= pe->Checksum() && offset < pe->Checksum() + 4) continue;
      // The buffer's size is even, so a word is split only at the file's end.
      const uint32_t word = buffer[i] | (i + 1 < piece ? buffer[i + 1] << 8 : 0);
      sum += word;
      // Folding after every word keeps the sum within 17 bits; for example, 0xFFFF plus 0x0002
      // gives 0x10001, which folds to 0x0002.
      sum = (sum & 0xFFFF) + (sum >> 16);
    }
    at += piece;
  }
  // One last fold absorbs a carry left by the final addition.
  sum = (sum & 0xFFFF) + (sum >> 16);
  // The result is the folded 16-bit sum plus the file's length in bytes.
  const uint32_t checksum = static_cast<uint32_t>(sum & 0xFFFF) + static_cast<uint32_t>(size);
  unsigned char bytes[4];
  StoreLE<uint32_t>(bytes, checksum);
  file.SetPosition(pe->Checksum());
  file.WriteBuffer(bytes, 4);
  return true;
}

std::optional<int64_t> ExecutableImageEnd(TStream& file) {
  if (StartsWith(file, kElfMagic, 4)) return ElfImageEnd(file);
  // Anything that is not ELF goes to the PE reader, which gives none unless the file starts with
  // "MZ".
  return PeImageEnd(file);
}

}  // namespace xxj
