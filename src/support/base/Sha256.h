#pragma once
// SHA-256 (FIPS 180-4) of a byte sequence fed in pieces: the digest an
// installer records for each package it carries, so that a package damaged
// after packing is refused before its prices reach a library.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xxj {

class Sha256 {
 public:
  using Digest = std::array<uint8_t, 32>;

  Sha256();
  void Update(const void* bytes, size_t count);
  // The digest of everything fed so far; the object is spent afterwards.
  Digest Finish();

  // The digest of one whole text, in lower-case hexadecimal.
  static std::string HexOf(std::string_view bytes);

 private:
  void Compress(const uint8_t* blocks, size_t count);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> block_{};
  size_t blockFill_ = 0;
  uint64_t totalBytes_ = 0;
};

// 64 lower-case hexadecimal digits.
std::string DigestHex(const Sha256::Digest& digest);

}  // namespace xxj
