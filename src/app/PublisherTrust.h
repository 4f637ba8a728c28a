#pragma once
// The publisher a stub trusts. A stub may carry a publisher's public key, in
// a slot of its own image that the build fills (CMake option
// XXJ_PUBLISHER_KEY) or xxjpack trust writes into a built stub; an
// installer made from such a stub runs only a payload that key signed, whose
// packages and INI text are as the signed manifest says and whose target is
// the stub's own system. A stub with an empty slot runs any whole payload,
// as before.

#include <cstddef>
#include <string>

namespace xxj {

class TStream;
struct PayloadLayout;

// The slot: this marker, then the public key's base64 line, zero-padded to
// kTrustSlotSize bytes. Built here so the marker is in the stub's image
// once, in the slot itself.
std::string TrustSlotMarker();
inline constexpr size_t kTrustSlotSize = 64;

// The trusted key's base64 line; empty when the stub trusts none.
std::string TrustedPublisherKey();

// Raises Exception naming shownPath and the reason, in Chinese, when this
// stub trusts a publisher and the payload does not prove it: no signature,
// a key other than the trusted one, a signature, manifest or trusted comment
// that was changed, a package or INI text not as the manifest says, or
// another target system.
void CheckPublisher(TStream& file, const PayloadLayout& layout, const std::string& shownPath);

}  // namespace xxj
