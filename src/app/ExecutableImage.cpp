#include "app/ExecutableImage.h"

#include <algorithm>
#include <cstring>

#include "support/base/LittleEndian.h"
#include "support/base/Stream.h"

namespace xxj {
namespace {

// Reads a little-endian number at offset; none past the file's end.
template <class T>
std::optional<T> At(TStream& file, int64_t offset) {
  if (offset < 0) return std::nullopt;
  unsigned char bytes[sizeof(T)];
  file.SetPosition(offset);
  if (file.Read(bytes, sizeof bytes) != static_cast<int64_t>(sizeof bytes)) return std::nullopt;
  return LoadLE<T>(bytes);
}

bool StartsWith(TStream& file, const char* magic, size_t length) {
  char head[4] = {};
  file.SetPosition(0);
  return file.Read(head, static_cast<int64_t>(length)) == static_cast<int64_t>(length) &&
         std::memcmp(head, magic, length) == 0;
}

constexpr char kElfMagic[] = "\177ELF";

// Field offsets of the 32- and 64-bit ELF layouts.
struct ElfLayout {
  int phoff, shoff, phentsize, phnum, shentsize, shnum;
  int sectionOffset, sectionSize;  // inside a section header
  int segmentOffset, segmentSize;  // inside a program header
  bool wide;
};
constexpr ElfLayout kElf32 = {0x1C, 0x20, 0x2A, 0x2C, 0x2E, 0x30, 0x10, 0x14, 0x04, 0x10, false};
constexpr ElfLayout kElf64 = {0x20, 0x28, 0x36, 0x38, 0x3A, 0x3C, 0x18, 0x20, 0x08, 0x20, true};
constexpr uint32_t kSectionWithoutBytes = 8;  // SHT_NOBITS

std::optional<int64_t> Address(TStream& file, int64_t offset, bool wide) {
  if (wide) {
    const auto value = At<uint64_t>(file, offset);
    if (!value || *value > uint64_t{INT64_MAX} / 2) return std::nullopt;
    return static_cast<int64_t>(*value);
  }
  const auto value = At<uint32_t>(file, offset);
  return value ? std::optional<int64_t>(*value) : std::nullopt;
}

std::optional<int64_t> ElfImageEnd(TStream& file) {
  const auto cls = At<uint8_t>(file, 4);
  const auto order = At<uint8_t>(file, 5);
  if (!cls || !order || *order != 1 || (*cls != 1 && *cls != 2)) return std::nullopt;
  const ElfLayout& elf = *cls == 2 ? kElf64 : kElf32;
  const auto phoff = Address(file, elf.phoff, elf.wide);
  const auto shoff = Address(file, elf.shoff, elf.wide);
  const auto phentsize = At<uint16_t>(file, elf.phentsize);
  const auto phnum = At<uint16_t>(file, elf.phnum);
  const auto shentsize = At<uint16_t>(file, elf.shentsize);
  const auto shnum = At<uint16_t>(file, elf.shnum);
  if (!phoff || !shoff || !phentsize || !phnum || !shentsize || !shnum) return std::nullopt;
  int64_t end = std::max<int64_t>(*phoff + int64_t{*phentsize} * *phnum,
                                  *shoff + int64_t{*shentsize} * *shnum);
  for (int i = 0; i < *phnum; ++i) {
    const int64_t header = *phoff + int64_t{*phentsize} * i;
    const auto offset = Address(file, header + elf.segmentOffset, elf.wide);
    const auto size = Address(file, header + elf.segmentSize, elf.wide);
    if (!offset || !size) return std::nullopt;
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

std::optional<int64_t> PeImageEnd(TStream& file) {
  const auto peOffset = At<uint32_t>(file, 0x3C);
  if (!peOffset || At<uint32_t>(file, *peOffset) != 0x00004550) return std::nullopt;  // "PE\0\0"
  const int64_t coff = int64_t{*peOffset} + 4;
  const auto sections = At<uint16_t>(file, coff + 2);
  const auto symbolTable = At<uint32_t>(file, coff + 8);
  const auto symbols = At<uint32_t>(file, coff + 12);
  const auto optionalSize = At<uint16_t>(file, coff + 16);
  const auto magic = At<uint16_t>(file, coff + 20);
  if (!sections || !symbolTable || !symbols || !optionalSize || !magic) return std::nullopt;
  const int64_t sectionTable = coff + 20 + *optionalSize;
  int64_t end = sectionTable + int64_t{40} * *sections;
  for (int i = 0; i < *sections; ++i) {
    const auto size = At<uint32_t>(file, sectionTable + 40 * i + 16);
    const auto offset = At<uint32_t>(file, sectionTable + 40 * i + 20);
    if (!size || !offset) return std::nullopt;
    if (*size != 0) end = std::max(end, int64_t{*offset} + *size);
  }
  // Unstripped images keep a symbol table and its string table after the
  // sections; the string table starts with its own size.
  if (*symbolTable != 0) {
    const int64_t strings = int64_t{*symbolTable} + int64_t{18} * *symbols;
    const auto stringsSize = At<uint32_t>(file, strings);
    if (!stringsSize) return std::nullopt;
    end = std::max(end, strings + *stringsSize);
  }
  // A signed image ends with its certificate table (data directory 4, whose
  // address is a file offset).
  const int64_t directories = coff + 20 + (*magic == 0x20B ? 112 : 96);
  const auto certificates = At<uint32_t>(file, directories + 4 * 8);
  const auto certificatesSize = At<uint32_t>(file, directories + 4 * 8 + 4);
  if (certificates && certificatesSize && *certificates != 0)
    end = std::max(end, int64_t{*certificates} + *certificatesSize);
  return end;
}

}  // namespace

bool LooksExecutable(TStream& file) {
  return StartsWith(file, kElfMagic, 4) || StartsWith(file, "MZ", 2);
}

std::optional<int64_t> ExecutableImageEnd(TStream& file) {
  if (StartsWith(file, kElfMagic, 4)) return ElfImageEnd(file);
  if (StartsWith(file, "MZ", 2)) return PeImageEnd(file);
  return std::nullopt;
}

}  // namespace xxj
