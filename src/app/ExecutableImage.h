#pragma once
// Where an executable's own image ends, read from its headers: an installer
// whose file ends there carries no payload at all, which is a different
// thing to tell its user than a payload that was damaged.

#include <cstdint>
#include <optional>

namespace xxj {

class TStream;

// The end of the image of a little-endian ELF or a PE file: the furthest
// byte its headers, sections, segments, symbol table or signature reach.
// None when the file is neither, or its headers do not read.
std::optional<int64_t> ExecutableImageEnd(TStream& file);

// Whether the file starts as an ELF or PE executable does ("\177ELF" or
// "MZ").
bool LooksExecutable(TStream& file);

}  // namespace xxj
