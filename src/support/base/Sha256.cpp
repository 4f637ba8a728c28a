/*
 * Computes SHA-256 incrementally. Update gathers input into 64-byte blocks and hands whole blocks
 * to the block function, using the accelerated form when the processor allows it. Finish appends
 * the padding and the bit length, then reads the state out as big-endian bytes.
 */
#include "support/base/Sha256.h"

#include <algorithm>
#include <cstring>

#include "support/base/Sha256Blocks.h"

namespace xxj {
namespace {

// The standard's initial hash value; every digest starts from this state.
constexpr std::array<uint32_t, 8> kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

}  // namespace

Sha256::Sha256() : state_(kInitialState) {}

void Sha256::Compress(const uint8_t* blocks, size_t count) {
  if (!sha256::CompressAccelerated(state_, blocks, count))
    sha256::CompressPortable(state_, blocks, count);
}

void Sha256::Update(const void* bytes, size_t count) {
  const auto* in = static_cast<const uint8_t*>(bytes);
  totalBytes_ += count;
  // A partly filled block is completed first; if the input runs out before the block is full,
  // those bytes wait for the next call.
  if (blockFill_ > 0) {
    const size_t take = std::min(count, block_.size() - blockFill_);
    std::memcpy(block_.data() + blockFill_, in, take);
    blockFill_ += take;
    in += take;
    count -= take;
    if (blockFill_ < block_.size()) return;
    Compress(block_.data(), 1);
    blockFill_ = 0;
  }
  // Whole blocks go to the block function straight from the input without copying; the remainder,
  // under 64 bytes, is kept in block_.
  const size_t whole = count / block_.size();
  Compress(in, whole);
  in += whole * block_.size();
  count -= whole * block_.size();
  std::memcpy(block_.data(), in, count);
  blockFill_ = count;
}

Sha256::Digest Sha256::Finish() {
  // The length is taken before padding, because the padding's own Update calls also add to
  // totalBytes_.
  const uint64_t bitLength = totalBytes_ * 8;
  const uint8_t one = 0x80;
  Update(&one, 1);
  // Zeros are added until 56 bytes of a block are filled, compressing one block along the way if
  // the 0x80 landed past byte 55. For "abc" that is 52 zeros, and then the 8-byte length completes
  // the block.
  const uint8_t zero = 0;
  while (blockFill_ != block_.size() - 8) Update(&zero, 1);
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bitLength >> (56 - 8 * i));
  Update(length, sizeof length);
  Digest digest;
  for (size_t i = 0; i < state_.size(); ++i) {
    for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<uint8_t>(state_[i] >> (24 - 8 * k));
  }
  return digest;
}

std::string Sha256::HexOf(std::string_view bytes) {
  Sha256 sha;
  sha.Update(bytes.data(), bytes.size());
  return DigestHex(sha.Finish());
}

std::string DigestHex(const Sha256::Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (const uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

}  // namespace xxj
