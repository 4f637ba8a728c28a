// Where an executable's image ends, from hand-made ELF and PE headers: the
// point after which an installer's payload starts.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/ExecutableImage.h"
#include "filedb/MemStream.h"

namespace xxj {
namespace {

template <class T>
void Put(std::string& bytes, size_t at, T value) {
  if (bytes.size() < at + sizeof value) bytes.resize(at + sizeof value);
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

std::optional<int64_t> EndOf(const std::string& bytes) {
  TMemStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return ExecutableImageEnd(stream);
}

// A 64-bit ELF: one segment up to 0x1000, one section up to 0x1800, a
// section without bytes that claims more, the section headers at 0x1800.
std::string Elf64() {
  std::string elf = "\177ELF";
  Put<uint8_t>(elf, 4, 2);           // 64-bit
  Put<uint8_t>(elf, 5, 1);           // little-endian
  Put<uint64_t>(elf, 0x20, 0x40);    // program headers
  Put<uint64_t>(elf, 0x28, 0x1800);  // section headers
  Put<uint16_t>(elf, 0x36, 0x38);
  Put<uint16_t>(elf, 0x38, 1);
  Put<uint16_t>(elf, 0x3A, 0x40);
  Put<uint16_t>(elf, 0x3C, 2);
  Put<uint64_t>(elf, 0x40 + 0x08, 0);
  Put<uint64_t>(elf, 0x40 + 0x20, 0x1000);
  Put<uint32_t>(elf, 0x1800 + 4, 1);
  Put<uint64_t>(elf, 0x1800 + 0x18, 0x1000);
  Put<uint64_t>(elf, 0x1800 + 0x20, 0x800);
  Put<uint32_t>(elf, 0x1840 + 4, 8);  // without bytes in the file
  Put<uint64_t>(elf, 0x1840 + 0x18, 0x1000);
  Put<uint64_t>(elf, 0x1840 + 0x20, 0x100000);
  elf.resize(0x1880);
  return elf;
}

// A 64-bit PE: one section of raw data at 0x400..0x600, a symbol table at
// 0x600 with 2 symbols and a string table of 0x20 bytes.
std::string Pe64() {
  std::string pe = "MZ";
  Put<uint32_t>(pe, 0x3C, 0x80);
  Put<uint32_t>(pe, 0x80, 0x00004550);
  Put<uint16_t>(pe, 0x84 + 2, 1);       // sections
  Put<uint32_t>(pe, 0x84 + 8, 0x600);   // symbol table
  Put<uint32_t>(pe, 0x84 + 12, 2);      // symbols
  Put<uint16_t>(pe, 0x84 + 16, 0xF0);   // optional header size
  Put<uint16_t>(pe, 0x84 + 20, 0x20B);  // PE32+
  const size_t section = 0x84 + 20 + 0xF0;
  Put<uint32_t>(pe, section + 16, 0x200);
  Put<uint32_t>(pe, section + 20, 0x400);
  Put<uint32_t>(pe, 0x600 + 2 * 18, 0x20);
  pe.resize(0x600 + 2 * 18 + 0x20);
  return pe;
}

TEST(ExecutableImage, EndsWhereItsHeadersSay) {
  EXPECT_EQ(EndOf(Elf64()), 0x1880);
  EXPECT_EQ(EndOf(Elf64() + "payload"), 0x1880);
  EXPECT_EQ(EndOf(Pe64()), 0x600 + 2 * 18 + 0x20);
  EXPECT_EQ(EndOf(Pe64() + "payload"), 0x600 + 2 * 18 + 0x20);

  // A signed PE ends with its certificate table.
  std::string signedPe = Pe64();
  const size_t directories = 0x84 + 20 + 112;
  Put<uint32_t>(signedPe, directories + 32, static_cast<uint32_t>(signedPe.size()));
  Put<uint32_t>(signedPe, directories + 36, 0x80);
  EXPECT_EQ(EndOf(signedPe), static_cast<int64_t>(signedPe.size()) + 0x80);
}

TEST(ExecutableImage, NoneForOtherFilesAndHeadersThatDoNotRead) {
  EXPECT_EQ(EndOf(""), std::nullopt);
  EXPECT_EQ(EndOf("plain text"), std::nullopt);
  EXPECT_EQ(EndOf(Elf64().substr(0, 0x30)), std::nullopt);
  std::string bigEndian = Elf64();
  bigEndian[5] = 2;
  EXPECT_EQ(EndOf(bigEndian), std::nullopt);
  EXPECT_EQ(EndOf("MZ" + std::string(98, '\x90')), std::nullopt);
}

}  // namespace
}  // namespace xxj
