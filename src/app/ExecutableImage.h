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

// The certificate table of a signed PE (data directory 4, whose address is
// a file offset): where an Authenticode signature put it. None when the file
// is no PE, its headers do not read, or it is not signed.
struct CertificateTable {
  int64_t offset = 0;
  int64_t size = 0;
};
std::optional<CertificateTable> PeCertificateTable(TStream& file);

// Writes into a PE's optional header the checksum of the whole file as it
// now is, so an installer whose payload was appended to a stub still has
// a checksum that matches it. False, changing nothing, when the file is no
// PE or its headers do not read.
bool UpdatePeChecksum(TStream& file);

// Whether the file starts as an ELF or PE executable does ("\177ELF" or
// "MZ").
bool LooksExecutable(TStream& file);

}  // namespace xxj
