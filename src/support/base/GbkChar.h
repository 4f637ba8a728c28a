#pragma once
// Stepping through GBK text one character at a time. A byte from 0x81 to
// 0xFE starts a double-byte character whose second byte may equal an ASCII
// delimiter ("\", "|", "}"); 0x80 and 0xFF stand alone, as the platform's
// code page reads them. Searches for a delimiter must step, never scan bytes.

#include <cstddef>
#include <string_view>

namespace xxj {

constexpr bool IsGbkLeadByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x81 && byte <= 0xFE;
}

// Bytes of the character at text[at]: 2 for a lead byte with a byte after
// it, else 1 (a lead byte cut off at the end stands alone).
constexpr size_t GbkCharLength(std::string_view text, size_t at) {
  return IsGbkLeadByte(text[at]) && at + 1 < text.size() ? 2 : 1;
}

}  // namespace xxj
