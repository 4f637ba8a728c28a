#pragma once
// The SHA-256 block function over whole 64-byte blocks: a portable form, and
// one that uses the processor's SHA extensions where it has them, which
// hashes a library several times faster (a run hashes every library it
// replaces, before and after).

#include <array>
#include <cstddef>
#include <cstdint>

namespace xxj::sha256 {

using State = std::array<uint32_t, 8>;

// Feeds count blocks of 64 bytes at blocks into state.
void CompressPortable(State& state, const uint8_t* blocks, size_t count);
// The same through the SHA extensions; false, with state untouched, where
// the processor lacks them.
bool CompressAccelerated(State& state, const uint8_t* blocks, size_t count);

}  // namespace xxj::sha256
