/*
 * Implements the SHA-256 block function over one shared state layout in two ways. CompressOne runs
 * the message schedule and 64 rounds for each block. On x86 with GCC-style compilers,
 * CompressWithExtensions does the same through the SHA instructions. CompressAccelerated tests the
 * processor once and otherwise returns false, so the caller falls back to CompressPortable. Each
 * block's result is added back into state, so blocks must be fed in order.
 */
#include "support/base/Sha256Blocks.h"

#include <bit>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
// Defined only where cpuid.h, the intrinsics and the target attribute exist; everything
// x86-specific below depends on it.
#define XXJ_SHA256_X86 1
#endif

namespace xxj::sha256 {
namespace {

// The 16-byte alignment is needed because the accelerated path reads four constants at a time with
// an aligned load.
alignas(16) constexpr std::array<uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Message words are stored big-endian, whatever the host's byte order.
uint32_t LoadBE32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         uint32_t{bytes[3]};
}

void CompressOne(State& state, const uint8_t* block) {
  std::array<uint32_t, 64> w;
  for (int i = 0; i < 16; ++i) w[i] = LoadBE32(block + 4 * i);
  // Expands the 16 message words to 64; each new word mixes the words 2, 7, 15 and 16 positions
  // back.
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
    const uint32_t choose = (e & f) ^ (~e & g);
    const uint32_t t1 = h + s1 + choose + kRoundConstants[i] + w[i];
    const uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
    const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const uint32_t t2 = s0 + majority;
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adds the working variables back into the incoming state; this is how one block's result
  // carries into the next.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

#ifdef XXJ_SHA256_X86

bool HasShaExtensions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // CPUID leaf 1 reports SSSE3 and SSE4.1 in ECX bits 9 and 19, and leaf 7, subleaf 0 reports the
  // SHA instructions in EBX bit 29; the code below needs all three.
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
  if (!ssse3 || !sse41 || !__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & (1u << 29)) != 0;
}

// The extensions keep the eight words as ABEF and CDGH and run two rounds
// per instruction; the message schedule takes four words at a time.
__attribute__((target("sha,sse4.1,ssse3"))) void CompressWithExtensions(State& state,
                                                                        const uint8_t* blocks,
                                                                        size_t count) {
  // Reverses the bytes inside each 32-bit lane, turning the big-endian message words into host
  // order.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // state[0..3] load as a, b, c, d from the low lane up and state[4..7] as e to h; the shuffles
  // and blend below regroup them into the ABEF and CDGH registers that sha256rnds2 takes.
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, blocks += 64) {
    // Kept for the feed-forward addition after the block's 64 rounds.
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    __m128i w[4];
#pragma GCC unroll 16
    // Each of the 16 steps handles four message words and four rounds: the first four steps load
    // the block, and the rest extend the schedule.
    for (int i = 0; i < 16; ++i) {
      __m128i words;
      if (i < 4) {
        words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)),
                                 byteSwap);
      } else {
        // w[i % 4] holds the words 16 back, then 12, 8 and 4 back in turn.
        const __m128i sigma0 = _mm_sha256msg1_epu32(w[i % 4], w[(i + 1) % 4]);
        const __m128i sevenBack = _mm_alignr_epi8(w[(i + 3) % 4], w[(i + 2) % 4], 4);
        words = _mm_sha256msg2_epu32(_mm_add_epi32(sigma0, sevenBack), w[(i + 3) % 4]);
      }
      w[i % 4] = words;
      __m128i sums = _mm_add_epi32(
          words, _mm_load_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * i])));
      // Each sha256rnds2 runs two rounds with the low two sums. The shuffle then moves the upper
      // two sums down for the next two rounds, and the second call updates the other register.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sums);
      sums = _mm_shuffle_epi32(sums, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, sums);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  // Reverses the regrouping, so the state is written back in a to h order and both paths share one
  // layout.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

#endif

}  // namespace

void CompressPortable(State& state, const uint8_t* blocks, size_t count) {
  for (; count > 0; --count, blocks += 64) CompressOne(state, blocks);
}

bool CompressAccelerated(State& state, const uint8_t* blocks, size_t count) {
#ifdef XXJ_SHA256_X86
  // The static is set once, on first use, so the processor is queried only once per run.
  static const bool available = HasShaExtensions();
  if (!available) return false;
  CompressWithExtensions(state, blocks, count);
  return true;
#else
  (void)state;
  (void)blocks;
  (void)count;
  return false;
#endif
}

}  // namespace xxj::sha256
