// xxjpack keygen: a publisher's key pair in minisign's formats.

#ifdef XXJ_SIGNING

#include <iostream>
#include <memory>
#include <optional>
#include <ostream>

#include "Command.h"
#include "platform/FileStream.h"
#include "platform/Machine.h"
#include "signing/Minisign.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileReplacement.h"

namespace xxj::xxjpack {
namespace {

// Filled by the options DefineKeygen binds when the command line is parsed; RunKeygen only reads
// it.
struct KeygenOptions {
  std::string publicKey;
  std::string secretKey;
  bool unprotected = false;
  bool force = false;
};

// Writes the text to the pending path of a FileReplacement and commits only after the inner scope
// has closed the stream, so the file at path is replaced only once the whole text is written.
void WriteFile(Machine& machine, const std::string& argument, const std::string& text) {
  const std::string path = MachinePath(machine, argument);
  FileReplacement replacement(machine, path);
  {
    TFileStream file(machine, replacement.PendingPath(), kFmCreate);
    file.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  }
  replacement.Commit();
}

// The passphrase: the first line of standard input, so a publisher types it
// and a script can pipe it.
std::optional<std::string> ReadPassphrase(std::istream& in) {
  std::string line;
  // None only when standard input is already at its end; a bare newline gives an empty string,
  // which RunKeygen rejects.
  if (!std::getline(in, line)) return std::nullopt;
  // Drops a trailing carriage return so a passphrase piped with CRLF line endings equals the same
  // passphrase typed alone.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int RunKeygen(Machine& machine, const KeygenOptions& o, std::ostream& out, std::ostream& err) {
  // Both files are checked before any input is read or a key is made, so a refusal writes nothing
  // and leaves standard input untouched.
  for (const std::string& file : {o.publicKey, o.secretKey}) {
    if (!o.force && machine.FileExists(MachinePath(machine, file))) {
      err << "xxjpack keygen: " << file << " exists; give --force to replace it\n";
      return kUsageStatus;
    }
  }
  std::optional<std::string> passphrase;
  if (!o.unprotected) {
    passphrase = ReadPassphrase(std::cin);
    // An empty first line counts as no passphrase, so a protected key never gets an empty one.
    if (!passphrase || passphrase->empty()) {
      err << "xxjpack keygen: no passphrase on standard input (or give --unprotected)\n";
      return kUsageStatus;
    }
  }
  PublicKey publicKey;
  SecretKey secretKey;
  GenerateKeyPair(publicKey, secretKey);
  // The secret key is written first; under --unprotected the passphrase stays none, and the report
  // below says so.
  WriteFile(machine, o.secretKey, SecretKeyFileText(secretKey, passphrase));
  WriteFile(machine, o.publicKey, PublicKeyFileText(publicKey));
  out << "key id " << KeyIdText(publicKey.id) << ": public key " << o.publicKey
      << ", secret key " << o.secretKey << (passphrase ? " (protected)" : " (unprotected)")
      << "\n";
  return kOk;
}

CommandAction DefineKeygen(CLI::App& command) {
  // Shared so the options outlive this call: the parser writes into them and the returned action
  // reads them later.
  auto o = std::make_shared<KeygenOptions>();
  command.footer(
      "Makes a publisher's Ed25519 key pair with a random key id, in the formats\n"
      "of minisign. The secret key is protected by the passphrase read from the\n"
      "first line of standard input, unless --unprotected is given. Existing\n"
      "files are not replaced without --force (exit status 2).");
  command.add_option("PUBLICKEY", o->publicKey, "the public key file to write")->required();
  command.add_option("SECRETKEY", o->secretKey, "the secret key file to write")->required();
  command.add_flag("--unprotected", o->unprotected,
                   "write the secret key without a passphrase (for automation)");
  command.add_flag("--force", o->force, "replace existing key files");
  return [o](Machine& machine, std::ostream& out, std::ostream& err) {
    return RunKeygen(machine, *o, out, err);
  };
}

const CommandRegistration registration({"keygen", "make a publisher's key pair", &DefineKeygen});

}  // namespace
}  // namespace xxj::xxjpack

#endif  // XXJ_SIGNING
