// xxjpack installer: an installer made from xxjinstall with packages and the
// INI text appended.

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Command.h"
#include "app/ExecutableImage.h"
#include "app/Payload.h"
#include "app/PublisherManifest.h"
#include "app/udmDek.h"
#include "package/uVelFile.h"
#include "platform/FileStream.h"
#include "platform/IniFile.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/Sha256.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileReplacement.h"
#include "support/services/FileRoutines.h"
#ifdef XXJ_SIGNING
#include "Passphrase.h"
#include "signing/Minisign.h"
#endif

namespace xxj::xxjpack {
namespace {

struct InstallerOptions {
  std::string output;
  std::string ini;
  std::string stub;    // empty: the target's xxjinstall (StubToCopy)
  std::string target;  // empty: the system xxjpack runs on
  std::vector<std::string> packages;
  // Signing: the manifest of the payload, signed with the secret key or
  // carrying a signature made elsewhere, or only written out to be signed.
  uint64_t sequence = 0;
  std::string secretKey;
  std::string signature;
  std::string manifestOut;
#ifdef XXJ_SIGNING
  PassphraseSource passphrase;
#endif
};

// The installer to copy, as the machine names it, and as messages name it.
struct Stub {
  std::string path;
  std::string shown;
};

// The system an installer is made for, as --target names it, by the system
// this xxjpack was built for: a Windows build is named with ".exe".
std::string OwnTarget(const std::string& self) {
  if (!self.ends_with(".exe") && !self.ends_with(".EXE")) return "linux";
  return sizeof(void*) == 8 ? "windows64" : "windows32";
}

std::string StubFileName(const std::string& target) {
  return target == "linux" ? "xxjinstall" : "xxjinstall.exe";
}

// The folder above the one that holds path: the prefix /usr of /usr/bin/xxjpack.
std::string PrefixOf(const std::string& path) {
  std::string folder = ExtractFilePath(path);
  if (!folder.empty()) folder.pop_back();
  return ExtractFilePath(folder);
}

// The stub given with --stub; else the stub for the target: the build
// folder's xxjinstall beside xxjpack when the target is its own system, else
// the one installed with the tools in LIBRARY/stubs/TARGET below xxjpack's
// prefix. The error names every place looked at.
Stub StubToCopy(Machine& machine, const std::string& given, const std::string& target) {
  if (!given.empty()) return {MachinePath(machine, given), GbkFromUtf8(given)};
  const std::string self = machine.ExecutablePath();
  const std::string wanted = target.empty() ? OwnTarget(self) : target;
  const std::string name = StubFileName(wanted);
  std::vector<std::string> candidates;
  if (wanted == OwnTarget(self)) candidates.push_back(ExtractFilePath(self) + name);
  std::string installed = PrefixOf(self) + XXJ_LIBRARY_FOLDER "/stubs/" + wanted + "/" + name;
  for (char& c : installed)
    if (c == '/') c = '\\';
  candidates.push_back(installed);
  std::string looked;
  for (const std::string& path : candidates) {
    if (machine.FileExists(path)) return {path, machine.ShownPath(path)};
    looked += (looked.empty() ? "" : " or ") + machine.ShownPath(path);
  }
  throw Exception("no installer for " + wanted + " to copy at " + looked +
                  " (see --target, --stub)");
}

bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const size_t length = b < 0x80         ? 1
                          : (b >> 5) == 6  ? 2
                          : (b >> 4) == 14 ? 3
                          : (b >> 3) == 30 ? 4
                                           : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// The INI text as the installer reads it: GBK. A text written as UTF-8 (with
// or without a byte-order mark) is converted; GBK Chinese is almost never
// valid UTF-8, so the two do not get confused.
std::string IniTextInGbk(Machine& machine, const std::string& path) {
  std::string text = ReadTextFile(machine, path);
  if (text.starts_with("\xEF\xBB\xBF")) return GbkFromUtf8(text.substr(3));
  return IsUtf8(text) ? GbkFromUtf8(text) : text;
}

// Why the installer would find no installation through this INI text, empty
// when it names a product key: without one it would look only under the key
// every installer probes, and the installations the packer meant would be
// skipped without a word.
std::string IniProblem(const std::string& iniText) {
  const IniFile ini = IniFile::FromText(iniText);
  bool hasSection = false;
  for (const std::string& section : ini.SectionNames())
    if (SameTextAscii(section, "ExeRegPath")) hasSection = true;
  if (!hasSection) return "has no [ExeRegPath] section naming the product keys to look at";
  if (ProductKeysOf(ini).empty())
    return "names no product key: its [ExeRegPath] section has no ExeRegPath... key with a value";
  return {};
}

// Opens every package as the installer will, so a wrong file is refused now
// and not on the user's machine.
void CheckPackage(Machine& machine, const std::string& path) {
  try {
    TXxjFile package(machine, MachinePath(machine, path), kOpenReadShared);
  } catch (const Exception& e) {
    throw Exception(GbkFromUtf8(path) + ": " + NamedAsGiven(e.Message()));
  }
}

// An installer that already carries packages would hide them behind new ones.
void CheckStub(Machine& machine, const Stub& stub) {
  if (!machine.FileExists(stub.path))
    throw Exception("no installer to copy at " + stub.shown + " (see --stub)");
  TFileStream image(machine, stub.path, kFmOpenRead | kFmShareDenyNone);
  bool carriesPayload = true;
  try {
    ReadPayloadLayout(image, stub.shown);
  } catch (const Exception&) {
    carriesPayload = false;
  }
  if (carriesPayload)
    throw Exception(stub.shown + " already carries packages; give a plain xxjinstall");
  // A signature covers only the bytes before it: packages appended after
  // it would be neither signed nor found.
  if (PeCertificateTable(image))
    throw Exception(stub.shown +
                    " is signed; give the unsigned xxjinstall and sign the installer it makes");
}

// The copy keeps the stub's permissions, so the installer runs as it does.
void WriteInstaller(Machine& machine, const InstallerOptions& o, const Stub& stub,
                    const std::string& iniText, const std::string& partial,
                    const std::string& signatureBlock, const std::string& signedIni) {
  if (!machine.CopyFile(stub.path, partial, false))
    throw Exception("cannot copy " + stub.shown + " to make " + GbkFromUtf8(o.output));
  TFileStream target(machine, partial, kFmOpenReadWrite | kFmShareExclusive);
  PayloadWriter payload(target);
  if (!signatureBlock.empty()) payload.AddSignatureBlock(signatureBlock);
  for (const std::string& path : o.packages) {
    const std::string packagePath = MachinePath(machine, path);
    TFileStream package(machine, packagePath, kFmOpenRead | kFmShareDenyWrite);
    // A run's receipt names the package by its file name.
    payload.AddPackage(package, ExtractFileName(packagePath));
  }
  // The manifest was made before the payload was written: a package that
  // changed meanwhile would be signed for bytes it does not carry.
  if (payload.Finish(iniText) != signedIni && !signatureBlock.empty())
    throw Exception("a package changed while the installer was made; nothing was written");
  // A Windows installer's header checksum covers the payload too, as a
  // signing tool and Windows compute it.
  UpdatePeChecksum(target);
}

#ifdef XXJ_SIGNING
// The manifest of the payload this installer will carry, and the INI text as
// it will be stored, made before anything is written.
struct Manifested {
  std::string text;
  std::string storedIni;
};

Manifested ManifestOf(Machine& machine, const InstallerOptions& o, const Stub& stub,
                      const std::string& iniText) {
  TFileStream image(machine, stub.path, kFmOpenRead | kFmShareDenyWrite);
  PublisherManifest manifest;
  manifest.sequence = o.sequence;
  manifest.target = TargetSystemOf(image);
  if (manifest.target.empty()) throw Exception(stub.shown + " is neither a Linux nor a Windows program");
  // The signature block's length is a multiple of 8, so the INI record's
  // alignment is the same as without it.
  int64_t position = image.Size();
  std::vector<std::string> digests, fileNames;
  for (const std::string& path : o.packages) {
    TFileStream package(machine, MachinePath(machine, path), kFmOpenRead | kFmShareDenyWrite);
    if (package.Size() > 0xFFFFFFFFLL) throw Exception(GbkFromUtf8(path) + " is over 4 GB");
    ManifestPackage described =
        DescribePackage(package, 0, static_cast<uint32_t>(package.Size()));
    fileNames.push_back(ExtractFileName(MachinePath(machine, path)));
    described.name = Utf8FromGbk(fileNames.back());
    digests.push_back(described.sha256);
    position += 4 + package.Size();
    manifest.packages.push_back(std::move(described));
  }
  Manifested made;
  made.storedIni = StoredIniText(iniText, fileNames, digests, position);
  manifest.iniSize = static_cast<uint32_t>(made.storedIni.size());
  manifest.iniSha256 = Sha256::HexOf(made.storedIni);
  made.text = ManifestText(manifest);
  return made;
}

void WriteTextFile(Machine& machine, const std::string& argument, const std::string& text) {
  FileReplacement replacement(machine, MachinePath(machine, argument));
  {
    TFileStream file(machine, replacement.PendingPath(), kFmCreate);
    file.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  }
  replacement.Commit();
}

// The signature file text the installer will carry: made here with the
// secret key, or one made elsewhere for this very manifest and sequence.
std::string SignatureOf(Machine& machine, const InstallerOptions& o, const std::string& manifest) {
  if (!o.secretKey.empty()) {
    const std::string keyText = ReadTextFile(machine, o.secretKey);
    std::string passphrase;
    if (SecretKeyIsProtected(keyText, GbkFromUtf8(o.secretKey))) {
      const std::optional<std::string> given =
          ReadPassphrase(o.passphrase, "Passphrase for " + o.secretKey + ": ");
      if (!given) throw UsageError(o.secretKey + " is protected: give its passphrase (--passphrase-fd, --passphrase-env, or type it at the terminal)");
      passphrase = *given;
    }
    SecretKey key = ReadSecretKey(keyText, passphrase, GbkFromUtf8(o.secretKey));
    std::string text = SignatureFileText(key, manifest, SequenceComment(o.sequence));
    WipeSecretKey(key);
    return text;
  }
  const std::string text = ReadTextFile(machine, o.signature);
  const std::string comment = SignatureTrustedComment(text, GbkFromUtf8(o.signature));
  if (comment != SequenceComment(o.sequence))
    throw Exception(GbkFromUtf8(o.signature) + "'s trusted comment is \"" + comment +
                    "\", not \"" + SequenceComment(o.sequence) + "\"");
  return text;
}
#endif

int RunInstaller(Machine& machine, const InstallerOptions& o, std::ostream& out,
                 std::ostream& err) {
  const std::string iniText = IniTextInGbk(machine, o.ini);
  if (const std::string problem = IniProblem(iniText); !problem.empty()) {
    err << "xxjpack installer: " << o.ini << " " << problem << "\n";
    return kUsageStatus;
  }
  const bool signing = !o.secretKey.empty() || !o.signature.empty() || !o.manifestOut.empty();
  if (signing && o.sequence == 0) {
    err << "xxjpack installer: a signed installer needs its --sequence (1 and up)\n";
    return kUsageStatus;
  }
  if (!signing && o.sequence != 0) {
    err << "xxjpack installer: --sequence goes with --sign, --signature or --manifest-out\n";
    return kUsageStatus;
  }
  const Stub stub = StubToCopy(machine, o.stub, o.target);
  CheckStub(machine, stub);
  for (const std::string& path : o.packages) CheckPackage(machine, path);
  std::string block;
  std::string signedIni;
#ifdef XXJ_SIGNING
  if (signing) {
    const Manifested manifest = ManifestOf(machine, o, stub, iniText);
    if (!o.manifestOut.empty()) {
      WriteTextFile(machine, o.manifestOut, manifest.text);
      if (o.secretKey.empty() && o.signature.empty()) {
        out << "wrote the manifest " << o.manifestOut << " to be signed (trusted comment \""
            << SequenceComment(o.sequence) << "\"); no installer made\n";
        return kOk;
      }
    }
    block = PublisherSignatureBlock(manifest.text, SignatureOf(machine, o, manifest.text));
    signedIni = manifest.storedIni;
  }
#endif
  const std::string target = MachinePath(machine, o.output);
  if (!machine.DirectoryExists(ExtractFilePath(target)))
    throw Exception("cannot create " + GbkFromUtf8(o.output) + ": its folder does not exist");
  FileReplacement replacement(machine, target);
  WriteInstaller(machine, o, stub, iniText, replacement.PendingPath(), block, signedIni);
  replacement.Commit();
  out << "created " << o.output << " with " << o.packages.size() << " package"
      << (o.packages.size() == 1 ? "" : "s") << " and " << iniText.size() << " bytes of INI text"
      << (block.empty() ? "" : ", signed (" + SequenceComment(o.sequence) + ")") << "\n";
  return kOk;
}

CommandAction DefineInstaller(CLI::App& command) {
  auto o = std::make_shared<InstallerOptions>();
  command.footer(
      "Makes the installer OUTPUT: a copy of xxjinstall that carries the packages,\n"
      "in the order given, and the INI text, with the SHA-256 of each. OUTPUT is\n"
      "replaced only when everything succeeded. An INI text that names no\n"
      "product key in its [ExeRegPath] section is refused (exit status 2).\n"
      "With --sign, the installer carries a manifest of its payload (each\n"
      "package's name, size, SHA-256, library id and period, the INI text's\n"
      "SHA-256, --sequence and the target system) signed in minisign's format;\n"
      "xxjpack verify checks it. A protected key's passphrase is read from\n"
      "--passphrase-fd, else --passphrase-env, else typed at the terminal, else\n"
      "the first line of standard input.");
  command.add_option("OUTPUT", o->output, "the installer to make")->required();
  command
      .add_option("--ini", o->ini,
                  "the INI text (section [ExeRegPath]: the product keys\n"
                  "ExeRegPath... and the Remark shown before the import, \"||\"\n"
                  "for a line break); GBK, or UTF-8 which is converted")
      ->type_name("INI")
      ->required();
  CLI::Option* stub = command
                          .add_option("--stub", o->stub,
                                      "the installer to copy (default: the target's xxjinstall,\n"
                                      "beside xxjpack or installed with it)")
                          ->type_name("EXE");
  command
      .add_option("--target", o->target,
                  "the system the installer runs on: linux, windows32 (the one\n"
                  "users of the host's plug-in need) or windows64 (default:\n"
                  "the system xxjpack runs on)")
      ->type_name("SYSTEM")
      ->check(CLI::IsMember({"linux", "windows32", "windows64"}))
      ->excludes(stub);
  command
      .add_option("PACKAGE.xxj", o->packages, "information-price packages; each must open as one")
      ->required();
#ifdef XXJ_SIGNING
  command.add_option("--sequence", o->sequence,
                     "the publisher's sequence number of this installer (1 and up),\n"
                     "signed with its manifest")
      ->type_name("N");
  auto* sign = command
                   .add_option("--sign", o->secretKey,
                               "sign the payload's manifest with this secret key")
                   ->type_name("SECRETKEY");
  command
      .add_option("--signature", o->signature,
                  "carry this signature of the manifest, made elsewhere\n"
                  "(minisign's format, trusted comment \"sequence N\")")
      ->type_name("SIGFILE")
      ->excludes(sign);
  command
      .add_option("--manifest-out", o->manifestOut,
                  "write the manifest to FILE; alone, make no installer, so\n"
                  "that it can be signed elsewhere")
      ->type_name("FILE");
  AddPassphraseOptions(command, o->passphrase);
#endif
  return [o](Machine& machine, std::ostream& out, std::ostream& err) {
    return RunInstaller(machine, *o, out, err);
  };
}

const CommandRegistration registration({"installer", "make an installer that carries packages",
                                        &DefineInstaller});

}  // namespace
}  // namespace xxj::xxjpack
