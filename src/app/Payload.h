#pragma once
// The installer's cargo: information-price packages and the INI text that
// name the host installations, appended after the executable image.
//
//   P:            [size S1][S1 package bytes] ... N records
//   then:         [size SI][SI INI bytes]
//   file end - 8: N
//   file end - 4: P
//
// Every number is an unsigned 32-bit little-endian word. A payload with
// N = 0 still holds one package record. The reader checks the trailer and
// every record against the file before anyone writes a byte, so a damaged
// installer leaves no half-written package behind.

#include <cstdint>
#include <string>
#include <vector>

namespace xxj {

class TStream;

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
};

// Reads the trailer and walks the records' size words. Raises Exception
// naming fileName and the damage when the trailer or any record does not lie
// inside the file, or when the INI record does not end where the trailer
// begins.
PayloadLayout ReadPayloadLayout(TStream& file, const std::string& fileName);

// Writes one record's bytes from file to target; raises on a short read or
// write.
void CopyPayloadRecord(TStream& file, const PayloadRecord& record, TStream& target);

// Appends a payload to an installer image: AddPackage for each package in
// list order, then Finish with the INI text. Raises Exception when a part
// does not fit the 32-bit words of the format.
class PayloadWriter {
 public:
  // The payload starts at the current end of target.
  explicit PayloadWriter(TStream& target);

  // Stores the whole of package, from its beginning.
  void AddPackage(TStream& package);
  // Stores the INI text and the trailer; nothing may be added afterwards.
  // Raises when no package was added: a stored count of 0 means one record.
  void Finish(const std::string& iniText);

 private:
  void WriteWord(uint64_t value, const char* what);

  TStream& target_;
  uint32_t payloadOffset_ = 0;
  uint32_t count_ = 0;
  bool finished_ = false;
};

}  // namespace xxj
