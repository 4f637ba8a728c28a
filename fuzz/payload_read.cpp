// An installer's payload is read from whatever bytes follow the image: any
// bytes must be refused as damaged or give records that lie inside the file,
// and write back, with the same image in front, to a payload of the same
// records whose recorded digests all match them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/Payload.h"
#include "filedb/MemStream.h"
#include "support/base/Errors.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xxj::TMemStream file;
  file.WriteBuffer(data, static_cast<int64_t>(size));
  xxj::PayloadLayout layout;
  try {
    layout = xxj::ReadPayloadLayout(file, "fuzz.exe");
  } catch (const xxj::Exception&) {
    return 0;
  }
  Check(layout.end >= 8 && layout.end <= static_cast<int64_t>(size));
  Check(layout.payloadOffset <= layout.end - 8);
  Check(!layout.packages.empty());
  Check(layout.ini.offset + layout.ini.size == layout.end - 8);

  xxj::TMemStream rebuilt;
  rebuilt.WriteBuffer(data, layout.payloadOffset);
  xxj::PayloadWriter writer(rebuilt);
  for (const xxj::PayloadRecord& record : layout.packages) {
    Check(record.offset >= layout.payloadOffset &&
          record.offset + record.size <= static_cast<int64_t>(size));
    xxj::TMemStream package;
    xxj::CopyPayloadRecord(file, record, package);
    Check(package.Size() == record.size);
    writer.AddPackage(package);
  }
  xxj::CheckPackageDigests(file, layout);
  xxj::CheckIniDigest(xxj::ReadPayloadIni(file, layout));
  try {
    writer.Finish(xxj::ReadPayloadIni(file, layout));
  } catch (const xxj::Exception&) {
    return 0;  // an INI text that records digests of its own
  }
  const xxj::PayloadLayout again = xxj::ReadPayloadLayout(rebuilt, "rebuilt.exe");
  Check(again.packages.size() == layout.packages.size());
  for (size_t i = 0; i < layout.packages.size(); ++i) {
    Check(again.packages[i].size == layout.packages[i].size);
    Check(std::memcmp(static_cast<const uint8_t*>(rebuilt.Memory()) + again.packages[i].offset,
                      data + layout.packages[i].offset, layout.packages[i].size) == 0);
  }
  for (const xxj::DigestCheck check : xxj::CheckPackageDigests(rebuilt, again))
    Check(check == xxj::DigestCheck::Matches);
  Check(xxj::CheckIniDigest(xxj::ReadPayloadIni(rebuilt, again)) == xxj::DigestCheck::Matches);
  return 0;
}
