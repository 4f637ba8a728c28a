#pragma once
// What a publisher signs: a manifest of an installer's payload, UTF-8 text
// whose lines end in LF, in this order:
//
//   xxjinstall manifest 1
//   sequence <publisher's sequence number, 1 and up>
//   target <linux|windows>
//   ini <size> <SHA-256 of the INI text as stored>
//   package <size> <SHA-256> <library id> <first month> <last month> <name>
//   ... one package line per package record, in payload order
//
// The months are YYYY-MM, the SHA-256 64 lower-case hexadecimal digits, and
// the name (the package file's name when it was packed, which may hold
// spaces) runs to the end of its line. The INI text's digest covers its own
// digest section, so every byte of the payload after the image is covered.
// The signature is over these exact bytes; its trusted comment is
// "sequence <N>".

#include <cstdint>
#include <string>
#include <vector>

namespace xxj {

class TStream;
struct PayloadLayout;

struct ManifestPackage {
  uint32_t size = 0;
  std::string sha256;
  int32_t libraryId = 0;
  std::string firstMonth;  // YYYY-MM
  std::string lastMonth;
  std::string name;  // UTF-8
};

struct PublisherManifest {
  uint64_t sequence = 0;
  std::string target;  // "linux" or "windows"
  uint32_t iniSize = 0;
  std::string iniSha256;
  std::vector<ManifestPackage> packages;
};

// The trusted comment that goes with a manifest of that sequence number.
std::string SequenceComment(uint64_t sequence);

std::string ManifestText(const PublisherManifest& manifest);
// Raises Exception naming fileName and the line that does not read.
PublisherManifest ReadManifest(const std::string& text, const std::string& fileName);

// The system an installer's stub runs on, from its first bytes: "windows"
// for a PE, "linux" for an ELF, empty for anything else.
std::string TargetSystemOf(TStream& file);

// What one package's bytes say of themselves: size, SHA-256, library id and
// period from its header (zero and empty when too short for one); name empty.
ManifestPackage DescribePackage(TStream& file, int64_t offset, uint32_t size);

// Where the payload differs from the manifest, in Chinese, naming fileName:
// another target, another number of packages, a package or the INI text
// whose size, digest, library or period differ. Empty when it is as the
// manifest says.
std::string ManifestDiscrepancy(const PublisherManifest& manifest, TStream& file,
                                const PayloadLayout& layout, const std::string& fileName);

}  // namespace xxj
