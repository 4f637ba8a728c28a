// A publisher's manifest is read from the signed block of any installer:
// any text must be refused, or give a manifest that writes back to the same
// text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/PublisherManifest.h"
#include "support/base/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  xxj::PublisherManifest manifest;
  try {
    manifest = xxj::ReadManifest(text, "fuzz.manifest");
  } catch (const xxj::Exception&) {
    return 0;
  }
  if (xxj::ManifestText(manifest) != text) std::abort();
  return 0;
}
