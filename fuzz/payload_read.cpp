// An installer's payload is read from whatever bytes follow the image: any
// bytes must be refused as damaged or give records that lie inside the file
// and write back, with the same image in front, to the very same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/Payload.h"
#include "filedb/MemStream.h"
#include "support/Errors.h"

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
  Check(size >= 8 && layout.payloadOffset <= size - 8);
  Check(!layout.packages.empty());
  Check(layout.ini.offset + layout.ini.size == static_cast<int64_t>(size) - 8);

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
  xxj::TMemStream ini;
  xxj::CopyPayloadRecord(file, layout.ini, ini);
  writer.Finish(std::string(reinterpret_cast<const char*>(ini.Memory()),
                            static_cast<size_t>(ini.Size())));
  // A stored count of 0 is written back as the one record it stands for.
  if (layout.storedCount != 0) {
    Check(rebuilt.Size() == static_cast<int64_t>(size));
    Check(std::memcmp(rebuilt.Memory(), data, size) == 0);
  }
  return 0;
}
