// xxjpack verify: whether an installer carries its publisher's signature
// over a manifest that its payload matches.

#ifdef XXJ_SIGNING

#include <memory>
#include <ostream>

#include "Command.h"
#include "app/Payload.h"
#include "app/PublisherManifest.h"
#include "platform/FileStream.h"
#include "platform/Machine.h"
#include "signing/Minisign.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileReplacement.h"

namespace xxj::xxjpack {
namespace {

struct VerifyOptions {
  std::string installer;
  std::string publicKey;
  std::string saveManifest;
};

// As in KeygenCommand.cpp: the stream closes before Commit replaces the file, so the file is
// replaced only once the whole text is written.
void WriteFile(Machine& machine, const std::string& argument, const std::string& text) {
  FileReplacement replacement(machine, MachinePath(machine, argument));
  {
    TFileStream file(machine, replacement.PendingPath(), kFmCreate);
    file.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  }
  replacement.Commit();
}

// Only Good lets RunVerify go on; every other case prints its text and returns kFailed.
const char* CheckText(SignatureCheck check) {
  switch (check) {
    case SignatureCheck::Good:
      return "good";
    case SignatureCheck::OtherKey:
      return "made with another key";
    case SignatureCheck::BadSignature:
      return "BAD: the manifest or its signature was changed";
    case SignatureCheck::BadTrustedComment:
      return "BAD: the trusted comment was changed";
  }
  return "";
}

int RunVerify(Machine& machine, const VerifyOptions& o, std::ostream& out) {
  // This GBK form of the name is what the reading and checking calls below get for their messages.
  const std::string given = GbkFromUtf8(o.installer);
  // A key file that cannot be read throws here, before the installer is opened or anything is
  // printed.
  const PublicKey key =
      ReadPublicKey(ReadTextFile(machine, o.publicKey), GbkFromUtf8(o.publicKey));
  TFileStream file(machine, MachinePath(machine, o.installer), kFmOpenRead | kFmShareDenyWrite);
  const PayloadLayout layout = ReadPayloadLayout(file, given);
  out << "installer " << o.installer << "\n";
  const std::optional<PublisherSignature> signature = ReadPublisherSignature(file, layout, given);
  // An installer without a signature fails with exit status 1.
  if (!signature) {
    out << "NOT SIGNED: it carries no publisher's signature\n";
    return kFailed;
  }
  // The manifest and signature are saved before the signature is checked, so even a bad or foreign
  // signature can be handed to minisign -V.
  if (!o.saveManifest.empty()) {
    WriteFile(machine, o.saveManifest, signature->manifest);
    WriteFile(machine, o.saveManifest + ".minisig", signature->signature);
    out << "manifest  " << o.saveManifest << " (signature " << o.saveManifest << ".minisig)\n";
  }
  const SignatureVerdict verdict =
      VerifySignature(key, signature->manifest, signature->signature, given);
  out << "signature key ID " << KeyIdText(verdict.keyId) << ": " << CheckText(verdict.check);
  // For another key, the expected key ID follows the one the signature names.
  if (verdict.check == SignatureCheck::OtherKey) out << ", not " << KeyIdText(key.id);
  out << "\n";
  if (verdict.check != SignatureCheck::Good) return kFailed;
  // The manifest is parsed only once its signature is good.
  const PublisherManifest manifest = ReadManifest(signature->manifest, given);
  out << "trusted   " << verdict.trustedComment << "\n"
      << "target    " << manifest.target << "\n";
  // The signed trusted comment must be exactly the text SequenceComment makes from the manifest's
  // sequence number; a mismatch fails even though the signature is good.
  if (verdict.trustedComment != SequenceComment(manifest.sequence)) {
    out << "BAD: the trusted comment is not \"" << SequenceComment(manifest.sequence)
        << "\", the manifest's sequence\n";
    return kFailed;
  }
  // Packages are listed from the manifest, numbered from 1, before they are compared with the
  // payload.
  for (size_t i = 0; i < manifest.packages.size(); ++i) {
    const ManifestPackage& p = manifest.packages[i];
    out << "  " << i + 1 << "  " << p.name << "  library " << p.libraryId << "  " << p.firstMonth
        << " .. " << p.lastMonth << "  " << p.size << " bytes\n";
  }
  // An empty text means the payload matches the manifest; otherwise it describes a difference in
  // GBK, which is converted for output.
  const std::string discrepancy = ManifestDiscrepancy(manifest, file, layout, given);
  if (!discrepancy.empty()) {
    out << "DIFFERS: " << Utf8FromGbk(discrepancy) << "\n";
    return kFailed;
  }
  out << "verified: the payload is as its publisher signed it\n";
  return kOk;
}

CommandAction DefineVerify(CLI::App& command) {
  // Shared so the options outlive this call and are still there when the action runs.
  auto o = std::make_shared<VerifyOptions>();
  command.footer(
      "Checks the publisher's signature an installer carries with the public key,\n"
      "then that every package and the INI text are as its signed manifest says,\n"
      "and the target system too. Exit status 0 when all holds, 1 when the\n"
      "installer is unsigned, signed with another key, its signature is bad or\n"
      "its payload differs from the manifest. --save-manifest writes the\n"
      "manifest and FILE.minisig beside it, for minisign -V to check.");
  command.add_option("INSTALLER", o->installer, "the installer")->required();
  command.add_option("--key", o->publicKey, "the publisher's public key")
      ->type_name("PUBLICKEY")
      ->required();
  command.add_option("--save-manifest", o->saveManifest,
                     "write the signed manifest and its signature")
      ->type_name("FILE");
  return [o](Machine& machine, std::ostream& out, std::ostream&) {
    return RunVerify(machine, *o, out);
  };
}

const CommandRegistration registration({"verify", "check an installer's publisher signature",
                                        &DefineVerify});

}  // namespace
}  // namespace xxj::xxjpack

#endif  // XXJ_SIGNING
