// The publisher's signature block before an installer's payload: any bytes
// must be refused as damaged, or give a manifest and signature that lie
// before the payload and make the same block again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "app/Payload.h"
#include "filedb/MemStream.h"
#include "support/base/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xxj::TMemStream file;
  file.WriteBuffer(data, static_cast<int64_t>(size));
  try {
    const xxj::PayloadLayout layout = xxj::ReadPayloadLayout(file, "fuzz.exe");
    const std::optional<xxj::PublisherSignature> found =
        xxj::ReadPublisherSignature(file, layout, "fuzz.exe");
    if (!found) return 0;
    const std::string block = xxj::PublisherSignatureBlock(found->manifest, found->signature);
    if (found->offset < 0 ||
        found->offset + static_cast<int64_t>(block.size()) != layout.payloadOffset ||
        std::memcmp(data + found->offset, block.data(), block.size()) != 0)
      std::abort();
  } catch (const xxj::Exception&) {
  }
  return 0;
}
