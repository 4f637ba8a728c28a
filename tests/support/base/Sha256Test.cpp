// SHA-256 against the FIPS 180-4 example vectors and the padding's edges, fed whole and in pieces
// that cross the 64-byte blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/base/Sha256.h"
#include "support/base/Sha256Blocks.h"

namespace xxj {
namespace {

struct Vector {
  std::string message;
  const char* digest;
};

const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
     "q"
     "rsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    // 55, 56 and 64 bytes: the padding's length field just fits the last
    // block, just does not, or needs a block of its own (digests by sha256sum).
    {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
};

TEST(Sha256, KnownDigests) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.message.size());
    EXPECT_EQ(Sha256::HexOf(v.message), v.digest);
  }
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  const std::string message = kVectors[3].message + std::string(200, 'z');
  const std::string whole = Sha256::HexOf(message);
  for (const size_t piece : {1, 7, 63, 64, 65, 130}) {
    SCOPED_TRACE(piece);
    Sha256 sha;
    for (size_t at = 0; at < message.size(); at += piece)
      sha.Update(message.data() + at, std::min(piece, message.size() - at));
    EXPECT_EQ(DigestHex(sha.Finish()), whole);
  }
}

// The digests above go through the extensions where the processor has them;
// the portable block function must then reach the very same state, on runs
// of blocks long enough to carry the schedule across every round.
TEST(Sha256, BlockFunctionsAgree) {
  std::mt19937 random(22);
  std::vector<uint8_t> bytes(64 * 37);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  for (const size_t blocks : {1, 2, 37}) {
    SCOPED_TRACE(blocks);
    sha256::State portable = {1, 2, 3, 4, 5, 6, 7, 0xfffffff8}, accelerated = portable;
    sha256::CompressPortable(portable, bytes.data(), blocks);
    const sha256::State before = accelerated;
    if (sha256::CompressAccelerated(accelerated, bytes.data(), blocks))
      EXPECT_EQ(accelerated, portable);
    else
      EXPECT_EQ(accelerated, before);
    EXPECT_NE(portable, before);
  }
}

}  // namespace
}  // namespace xxj
