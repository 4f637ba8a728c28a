// xxjpack installer: an installer made from xxjinstall with packages and the
// INI text appended.

#include <memory>
#include <ostream>

#include "Command.h"
#include "app/ExecutableImage.h"
#include "app/Payload.h"
#include "app/udmDek.h"
#include "package/uVelFile.h"
#include "platform/FileStream.h"
#include "platform/IniFile.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileReplacement.h"
#include "support/services/FileRoutines.h"

namespace xxj::xxjpack {
namespace {

struct InstallerOptions {
  std::string output;
  std::string ini;
  std::string stub;  // empty: xxjinstall beside xxjpack
  std::vector<std::string> packages;
};

// The installer to copy, as the machine names it, and as messages name it.
struct Stub {
  std::string path;
  std::string shown;
};

// xxjinstall beside this program, with the ending programs have here.
Stub StubToCopy(Machine& machine, const std::string& given) {
  if (!given.empty()) return {MachinePath(machine, given), GbkFromUtf8(given)};
  const std::string self = machine.ExecutablePath();
  const std::string name = ExtractFileName(self);
  const size_t dot = name.rfind('.');
  const std::string path =
      ExtractFilePath(self) + "xxjinstall" + (dot == std::string::npos ? "" : name.substr(dot));
  return {path, machine.ShownPath(path)};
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
                    const std::string& iniText, const std::string& partial) {
  if (!machine.CopyFile(stub.path, partial, false))
    throw Exception("cannot copy " + stub.shown + " to make " + GbkFromUtf8(o.output));
  TFileStream target(machine, partial, kFmOpenReadWrite | kFmShareExclusive);
  PayloadWriter payload(target);
  for (const std::string& path : o.packages) {
    TFileStream package(machine, MachinePath(machine, path), kFmOpenRead | kFmShareDenyWrite);
    payload.AddPackage(package);
  }
  payload.Finish(iniText);
  // A Windows installer's header checksum covers the payload too, as a
  // signing tool and Windows compute it.
  UpdatePeChecksum(target);
}

int RunInstaller(Machine& machine, const InstallerOptions& o, std::ostream& out,
                 std::ostream& err) {
  const std::string iniText = IniTextInGbk(machine, o.ini);
  if (const std::string problem = IniProblem(iniText); !problem.empty()) {
    err << "xxjpack installer: " << o.ini << " " << problem << "\n";
    return kUsageStatus;
  }
  const Stub stub = StubToCopy(machine, o.stub);
  CheckStub(machine, stub);
  for (const std::string& path : o.packages) CheckPackage(machine, path);
  const std::string target = MachinePath(machine, o.output);
  if (!machine.DirectoryExists(ExtractFilePath(target)))
    throw Exception("cannot create " + GbkFromUtf8(o.output) + ": its folder does not exist");
  FileReplacement replacement(machine, target);
  WriteInstaller(machine, o, stub, iniText, replacement.PendingPath());
  replacement.Commit();
  out << "created " << o.output << " with " << o.packages.size() << " package"
      << (o.packages.size() == 1 ? "" : "s") << " and " << iniText.size() << " bytes of INI text\n";
  return kOk;
}

CommandAction DefineInstaller(CLI::App& command) {
  auto o = std::make_shared<InstallerOptions>();
  command.footer(
      "Makes the installer OUTPUT: a copy of xxjinstall that carries the packages,\n"
      "in the order given, and the INI text, with the SHA-256 of each. OUTPUT is\n"
      "replaced only when everything succeeded. An INI text that names no\n"
      "product key in its [ExeRegPath] section is refused (exit status 2).");
  command.add_option("OUTPUT", o->output, "the installer to make")->required();
  command
      .add_option("--ini", o->ini,
                  "the INI text (section [ExeRegPath]: the product keys\n"
                  "ExeRegPath... and the Remark shown before the import, \"||\"\n"
                  "for a line break); GBK, or UTF-8 which is converted")
      ->type_name("INI")
      ->required();
  command
      .add_option("--stub", o->stub, "the installer to copy (default: xxjinstall beside\nxxjpack)")
      ->type_name("EXE");
  command
      .add_option("PACKAGE.xxj", o->packages, "information-price packages; each must open as one")
      ->required();
  return [o](Machine& machine, std::ostream& out, std::ostream& err) {
    return RunInstaller(machine, *o, out, err);
  };
}

const CommandRegistration registration({"installer", "make an installer that carries packages",
                                        &DefineInstaller});

}  // namespace
}  // namespace xxj::xxjpack
