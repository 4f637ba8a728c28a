// xxjpack payload: what an installer carries.

#include <cstdio>
#include <memory>
#include <ostream>

#include "Command.h"
#include "app/Payload.h"
#include "package/Dataset.h"
#include "package/uVelFile.h"
#include "platform/FileStream.h"
#include "support/base/TextEncoding.h"

namespace xxj::xxjpack {
namespace {

// Each text starts with two spaces so it can follow the description on the same line; Missing and
// Differs are the only results that make RunPayload fail.
const char* DigestText(DigestCheck check) {
  switch (check) {
    case DigestCheck::NotRecorded:
      return "  (no SHA-256 recorded)";
    case DigestCheck::Missing:
      return "  SHA-256 MISSING";
    case DigestCheck::Matches:
      return "  SHA-256 ok";
    case DigestCheck::Differs:
      return "  SHA-256 DIFFERS: damaged";
  }
  // Reached only for a value outside the four cases, which then adds nothing to the line.
  return "";
}

// The header of one carried package, read in place.
std::string Describe(TStream& file, const PayloadRecord& record) {
  // Moves the shared stream to record.offset and leaves it just past the header it reads.
  PackageHeader header;
  // A record shorter than a header is reported without reading, so the read never runs past the
  // record.
  if (record.size < static_cast<uint32_t>(kPackageHeaderSize))
    return "(" + std::to_string(record.size) + " bytes: too short for a package)";
  file.SetPosition(record.offset);
  file.ReadBuffer(header.Bytes(), kPackageHeaderSize);
  // Any version at or above kPackageVersion passes; older versions and other kinds are not
  // described.
  if (header.Version() < kPackageVersion || header.Kind() != kXxjPackageKind)
    return "(not an information-price package)";
  return Utf8FromGbk(header.Name()) + "  [" + Utf8FromGbk(header.Remark()) + "]  " +
         DateTimeText(header.StartDate()).substr(0, 7) + " .. " +
         DateTimeText(header.EndDate()).substr(0, 7);
}

int RunPayload(Machine& machine, const std::string& installer, std::ostream& out) {
  const std::string path = MachinePath(machine, installer);
  TFileStream file(machine, path, kFmOpenRead | kFmShareDenyWrite);
  const PayloadLayout layout = ReadPayloadLayout(file, path);
  out << "installer " << installer << "\n"
      << "packages  " << layout.packages.size() << " (stored count " << layout.storedCount
      << ", payload at byte " << layout.payloadOffset << ")\n";
  // One result per package, indexed like layout.packages.
  const std::vector<DigestCheck> digests = CheckPackageDigests(file, layout);
  bool intact = true;
  for (size_t i = 0; i < layout.packages.size(); ++i) {
    char size[32];
    std::snprintf(size, sizeof size, "%10u bytes  ", layout.packages[i].size);
    out << "  " << i + 1 << "  " << size << Describe(file, layout.packages[i])
        << DigestText(digests[i]) << "\n";
    // A package with no SHA-256 recorded is shown but does not fail the installer.
    if (digests[i] == DigestCheck::Missing || digests[i] == DigestCheck::Differs) intact = false;
  }
  const std::string ini = ReadPayloadIni(file, layout);
  const DigestCheck iniDigest = CheckIniDigest(ini);
  // For the INI text only Differs fails; Missing and NotRecorded are only printed.
  if (iniDigest == DigestCheck::Differs) intact = false;
  out << "INI text  " << ini.size() << " bytes" << DigestText(iniDigest) << "\n"
      << Utf8FromGbk(ini);
  // Ends the output with a newline when the INI text lacks one.
  if (!ini.empty() && ini.back() != '\n') out << "\n";
  // kFailed is exit status 1, which main's help gives for a differing digest.
  return intact ? kOk : kFailed;
}

CommandAction DefinePayload(CLI::App& command) {
  auto installer = std::make_shared<std::string>();
  command.footer(
      "Lists the packages an installer carries (name, remark, period, size, and\n"
      "whether the package's bytes have the SHA-256 recorded for it) and prints\n"
      "its INI text, with whether it has the SHA-256 recorded for it. Exit status\n"
      "1 when the INI text's or a package's SHA-256 differs, or a package's is\n"
      "missing.");
  command.add_option("INSTALLER", *installer, "the installer")->required();
  return [installer](Machine& machine, std::ostream& out, std::ostream&) {
    return RunPayload(machine, *installer, out);
  };
}

const CommandRegistration registration({"payload", "list the packages and INI text of an installer",
                                        &DefinePayload});

}  // namespace
}  // namespace xxj::xxjpack
