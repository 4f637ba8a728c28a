#pragma once
// The installer's cargo: information-price packages and the INI text that
// name the host installations, appended after the executable image.
//
//   P:            [size S1][S1 package bytes] ... N records
//   then:         [size SI][SI INI bytes]
//   end - 8:      N
//   end - 4:      P
//
// where end is the file's end, or in an installer signed with Authenticode
// the start of the signature's certificate table (data directory 4 of the
// PE headers), which covers every byte before it; the packer makes the
// length up to the trailer's end a multiple of 8, as the table's alignment
// asks, so the signing tool adds no zeros of its own.
//
// Every number is an unsigned 32-bit little-endian word. A payload with
// N = 0 still holds one package record. The reader checks the trailer and
// every record against the file before anyone writes a byte, so a damaged
// installer leaves no half-written package behind.
//
// The packaging step records the file name each package was packed from,
// so that a run names it as its publisher did (an installer made without
// names has no such section):
//
//   [PackageFile]
//   Package1=<file name, GBK>
//
// It also records each package's SHA-256 in a section of
// the INI text that the host installations' readers never look at, and last
// the SHA-256 of the INI text itself, of every byte before that last line:
//
//   [PackageSHA256]
//   Package1=<64 hexadecimal digits>
//   ...
//   IniSHA256=<64 hexadecimal digits>
//
// so that a package, or a product key or remark, whose bytes changed after
// packing is refused before its prices reach a library. The INI digest
// covers the section above it too, so a damaged package digest is told as
// such and not as a package that differs. Installers made without the
// section, or before the INI digest was added to it, run as before.
//
// A publisher's signature, when the installer was signed, lies between the
// executable image and P, where readers that know nothing of it never look:
//
//   P - 16 - pad - G - M:  M bytes of manifest (PublisherManifest.h)
//   then:                  G bytes of signature file text (minisign's format)
//   then:                  pad zeros, making M + G + pad a multiple of 8
//   P - 16:                M
//   P - 12:                G
//   P - 8:                 "XXJSIGN1"
//
// The block's length is a multiple of 8, so the INI text's alignment line is
// the same with or without it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/base/Errors.h"

namespace xxj {

class TStream;

// The INI section with the packages' digests, and the key of package i
// (from 1).
inline constexpr char kDigestSection[] = "PackageSHA256";
std::string DigestKey(size_t package);
// The INI section with the packages' file names, keyed as the digests.
inline constexpr char kFileNameSection[] = "PackageFile";
// The key of the INI text's own digest, on the text's last line.
inline constexpr char kIniDigestKey[] = "IniSHA256";

// The file carries no payload at all: it is not an installer, or a bare one
// that no packages were appended to.
class ENoPayload : public Exception {
 public:
  using Exception::Exception;
};

// Where the bytes of one record lie in the installer file.
struct PayloadRecord {
  int64_t offset = 0;  // of the first byte after the size word
  uint32_t size = 0;
};

struct PayloadLayout {
  uint32_t payloadOffset = 0;           // P
  uint32_t storedCount = 0;             // N as stored
  std::vector<PayloadRecord> packages;  // N records, one when N is 0
  PayloadRecord ini;
  // Where the trailer ends: the file's end, or, in an installer signed
  // with Authenticode, where the signature's certificate table begins (or
  // the zeros before it that align it).
  int64_t end = 0;
};

// Reads the trailer and walks the records' size words. Raises Exception
// naming fileName and the damage when the trailer or any record does not lie
// inside the file, or when the INI record does not end where the trailer
// begins; raises ENoPayload naming it when the file ends with its own
// executable image, or is no executable.
PayloadLayout ReadPayloadLayout(TStream& file, const std::string& fileName);

// The INI text the payload carries.
std::string ReadPayloadIni(TStream& file, const PayloadLayout& layout);

// How a carried package compares with the digest recorded for it.
enum class DigestCheck {
  NotRecorded,  // the INI text has no digest section: an older installer
  Missing,      // the section has no digest for this package
  Matches,
  Differs,
};
// One answer per package record, in payload order.
std::vector<DigestCheck> CheckPackageDigests(TStream& file, const PayloadLayout& layout);
// How the INI text compares with the digest on its last line: NotRecorded
// when the text has no such line (an older installer), never Missing.
DigestCheck CheckIniDigest(const std::string& iniText);
// Raises the damaged-payload Exception naming fileName when the INI text
// differs from its digest, else naming the first package whose digest is
// missing from the section or differs from its bytes.
void VerifyPayloadDigests(TStream& file, const PayloadLayout& layout, const std::string& fileName);

// The publisher's manifest and signature an installer carries, and where
// the block starts; none when it carries none (an installer made unsigned,
// or before signatures). Raises the damaged-payload Exception naming
// fileName when the block's sizes reach outside the file or its padding is
// not zeros.
inline constexpr char kSignatureMagic[8] = {'X', 'X', 'J', 'S', 'I', 'G', 'N', '1'};
struct PublisherSignature {
  std::string manifest;
  std::string signature;
  int64_t offset = 0;
};
std::optional<PublisherSignature> ReadPublisherSignature(TStream& file, const PayloadLayout& layout,
                                                         const std::string& fileName);
// The block that carries them, to go right before the first package record.
std::string PublisherSignatureBlock(const std::string& manifest, const std::string& signature);

// The INI text as the payload stores it, with the packages' file-name
// section (left out when every name is empty), their digest section and its
// own digest, for an INI record whose size word starts at position in the
// file (its alignment line depends on it). Raises when the text has a digest
// or file-name section of its own.
std::string StoredIniText(const std::string& iniText, const std::vector<std::string>& fileNames,
                          const std::vector<std::string>& digests, int64_t position);
// The SHA-256 of a whole stream, in hexadecimal, as the payload records it.
std::string DigestOfStream(TStream& stream);

// Writes one record's bytes from file to target; raises on a short read or
// write.
void CopyPayloadRecord(TStream& file, const PayloadRecord& record, TStream& target);

// Appends a payload to an installer image: AddPackage for each package in
// list order, then Finish with the INI text, to which it adds the packages'
// digest section. Raises Exception when a part does not fit the 32-bit words
// of the format.
class PayloadWriter {
 public:
  // The payload starts at the current end of target.
  explicit PayloadWriter(TStream& target);

  // Puts a publisher's signature block before the first package record; it
  // must come before any package.
  void AddSignatureBlock(const std::string& block);
  // Stores the whole of package, from its beginning, with the file name
  // (GBK, no folder) a run names it by, empty for none. Raises for a name
  // that would break the INI text's line.
  void AddPackage(TStream& package, const std::string& fileName = {});
  // Stores the INI text with the digest section, ending with the INI text's
  // own digest, and the trailer; nothing may be added afterwards. Raises when no package was added
  // (a stored count of 0 means one record) or when the text has a digest or file-name section of
  // its own. Gives the INI text as stored.
  std::string Finish(const std::string& iniText);

 private:
  void WriteWord(uint64_t value, const char* what);

  TStream& target_;
  uint32_t payloadOffset_ = 0;
  std::vector<std::string> digests_;  // one per package added, hexadecimal
  std::vector<std::string> fileNames_;  // one per package added
  bool finished_ = false;
};

}  // namespace xxj
