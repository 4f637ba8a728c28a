// xxjpack trust: a copy of the installer stub that trusts one publisher's
// key, written into the slot its image keeps for it.

#ifdef XXJ_SIGNING

#include <memory>
#include <ostream>

#include "Command.h"
#include "app/Payload.h"
#include "app/PublisherManifest.h"
#include "app/PublisherTrust.h"
#include "platform/FileStream.h"
#include "platform/Machine.h"
#include "signing/Minisign.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileReplacement.h"

namespace xxj::xxjpack {
namespace {

struct TrustOptions {
  std::string stub;
  std::string publicKey;
  std::string output;
};

int RunTrust(Machine& machine, const TrustOptions& o, std::ostream& out, std::ostream& err) {
  // The key is parsed and then written back out in the standard public key text, so the trusted
  // line does not depend on how the given file is laid out.
  const PublicKey key = ReadPublicKey(ReadTextFile(machine, o.publicKey), GbkFromUtf8(o.publicKey));
  const std::string keyText = PublicKeyFileText(key);
  // Keeps the text after the first newline and drops its last character: for a 10-character text
  // whose first newline is at index 3, that is the 5 characters at 4 to 8, the key line without
  // its closing newline.
  const std::string line = keyText.substr(keyText.find('\n') + 1, keyText.size() - keyText.find('\n') - 2);
  const std::string stubPath = MachinePath(machine, o.stub);
  std::string image;
  {
    TFileStream stub(machine, stubPath, kFmOpenRead | kFmShareDenyWrite);
    // Only a Linux stub passes, and this refusal comes before anything is written, as the footer
    // promises.
    if (TargetSystemOf(stub) != "linux") {
      err << "xxjpack trust: " << o.stub
          << " is no Linux installer stub; only the Linux installer checks signatures\n";
      return kUsageStatus;
    }
    image.resize(static_cast<size_t>(stub.Size()));
    stub.SetPosition(0);
    stub.ReadBuffer(image.data(), static_cast<int64_t>(image.size()));
  }
  const std::string marker = TrustSlotMarker();
  const size_t slot = image.find(marker);
  // The marker must occur exactly once and be followed by kTrustSlotSize bytes inside the image;
  // otherwise the write below could land in the wrong place or past the end.
  if (slot == std::string::npos || image.find(marker, slot + 1) != std::string::npos ||
      slot + marker.size() + kTrustSlotSize > image.size()) {
    err << "xxjpack trust: " << o.stub << " has no single slot for a trusted key\n";
    return kUsageStatus;
  }
  std::string filled = line;
  // Padded with zero bytes to exactly the slot's size, so the write replaces every byte of the
  // slot.
  filled.resize(kTrustSlotSize, '\0');
  const std::string target = MachinePath(machine, o.output);
  FileReplacement replacement(machine, target);
  if (!machine.CopyFile(stubPath, replacement.PendingPath(), false))
    throw Exception("cannot copy " + GbkFromUtf8(o.stub) + " to make " + GbkFromUtf8(o.output));
  {
    TFileStream copy(machine, replacement.PendingPath(), kFmOpenReadWrite | kFmShareExclusive);
    // A stub that already carries packages would keep them outside the check.
    bool carriesPayload = true;
    try {
      // A throw here is taken to mean the stub carries no payload; a layout read without error
      // stops the command.
      ReadPayloadLayout(copy, GbkFromUtf8(o.stub));
    } catch (const Exception&) {
      carriesPayload = false;
    }
    if (carriesPayload) throw Exception(GbkFromUtf8(o.stub) + " already carries packages");
    // The copy matches the in-memory image byte for byte, so the slot offset found there is valid
    // in the copy.
    copy.SetPosition(static_cast<int64_t>(slot + marker.size()));
    copy.WriteBuffer(filled.data(), static_cast<int64_t>(filled.size()));
  }
  replacement.Commit();
  out << "created " << o.output << ": an installer stub that runs only payloads signed with key ID "
      << KeyIdText(key.id) << "\n";
  return kOk;
}

CommandAction DefineTrust(CLI::App& command) {
  auto o = std::make_shared<TrustOptions>();
  command.footer(
      "Makes OUTPUT, a copy of the Linux installer stub STUB that trusts the\n"
      "publisher's public key: an installer made from it with xxjpack installer\n"
      "runs only a payload signed with that key (xxjpack installer --sign), as\n"
      "its signed manifest says, for Linux; anything else it refuses with exit\n"
      "status 2 before it writes anything. The build does the same for the\n"
      "installer itself with the CMake option XXJ_PUBLISHER_KEY.");
  command.add_option("STUB", o->stub, "the Linux installer stub (xxjinstall)")->required();
  command.add_option("PUBLICKEY", o->publicKey, "the publisher's public key to trust")->required();
  command.add_option("OUTPUT", o->output, "the stub to make")->required();
  return [o](Machine& machine, std::ostream& out, std::ostream& err) {
    return RunTrust(machine, *o, out, err);
  };
}

const CommandRegistration registration({"trust", "make an installer stub that trusts a publisher",
                                        &DefineTrust});

}  // namespace
}  // namespace xxj::xxjpack

#endif  // XXJ_SIGNING
