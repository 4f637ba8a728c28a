// xxjpack installer: an installer made from xxjinstall with packages and the
// INI text appended.

#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "Command.h"
#include "app/Payload.h"
#include "package/uVelFile.h"
#include "platform/FileStream.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"

namespace xxj::xxjpack {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsageText =
    "usage: xxjpack installer OUTPUT --ini INI [--stub EXE] PACKAGE.xxj ...\n"
    "\n"
    "Makes the installer OUTPUT: a copy of xxjinstall that carries the packages,\n"
    "in the order given, and the INI text. OUTPUT is replaced only when\n"
    "everything succeeded.\n"
    "  --ini INI    the INI text (section [ExeRegPath]: the product keys\n"
    "               ExeRegPath... and the Remark shown before the import, \"||\"\n"
    "               for a line break); GBK, or UTF-8 which is converted\n"
    "  --stub EXE   the installer to copy (default: xxjinstall beside xxjpack)\n"
    "  PACKAGE.xxj  information-price packages; each must open as one\n";

struct InstallerOptions {
  std::string output;
  std::string ini;
  std::string stub;
  std::vector<std::string> packages;
};

InstallerOptions ParseInstaller(const std::vector<std::string>& args) {
  InstallerOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--ini") {
      o.ini = value();
    } else if (a == "--stub") {
      o.stub = value();
    } else if (a.starts_with("--")) {
      throw UsageError("unknown option " + a);
    } else if (o.output.empty()) {
      o.output = a;
    } else {
      o.packages.push_back(a);
    }
  }
  if (o.output.empty()) throw UsageError("no output file given");
  if (o.ini.empty()) throw UsageError("--ini is required");
  if (o.packages.empty()) throw UsageError("no package given");
  if (o.stub.empty())
    o.stub = (fs::read_symlink("/proc/self/exe").parent_path() / "xxjinstall").string();
  return o;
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
std::string IniTextInGbk(const std::string& path) {
  std::string text = ReadTextFile(path);
  if (text.starts_with("\xEF\xBB\xBF")) return GbkFromUtf8(text.substr(3));
  return IsUtf8(text) ? GbkFromUtf8(text) : text;
}

// Opens every package as the installer will, so a wrong file is refused now
// and not on the user's machine.
void CheckPackage(const std::string& path) {
  try {
    TXxjFile package(WindowsPath(path), kOpenReadShared);
  } catch (const Exception& e) {
    throw Exception(GbkFromUtf8(path) + ": " + e.Message());
  }
}

// An installer that already carries packages would hide them behind new ones.
void CheckStub(const std::string& stub) {
  if (!fs::is_regular_file(stub))
    throw Exception("no installer to copy at " + GbkFromUtf8(stub) + " (see --stub)");
  TFileStream image(WindowsPath(stub), kFmOpenRead | kFmShareDenyNone);
  bool carriesPayload = true;
  try {
    ReadPayloadLayout(image, WindowsPath(stub));
  } catch (const Exception&) {
    carriesPayload = false;
  }
  if (carriesPayload)
    throw Exception(GbkFromUtf8(stub) + " already carries packages; give a plain xxjinstall");
}

void WriteInstaller(const InstallerOptions& o, const std::string& iniText,
                    const fs::path& partial) {
  fs::copy_file(o.stub, partial);
  TFileStream target(WindowsPath(partial.string()), kFmOpenReadWrite | kFmShareExclusive);
  PayloadWriter payload(target);
  for (const std::string& path : o.packages) {
    TFileStream package(WindowsPath(path), kFmOpenRead | kFmShareDenyWrite);
    payload.AddPackage(package);
  }
  payload.Finish(iniText);
}

int RunInstaller(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
  const InstallerOptions o = ParseInstaller(args);
  CheckStub(o.stub);
  for (const std::string& path : o.packages) CheckPackage(path);
  const std::string iniText = IniTextInGbk(o.ini);
  const fs::path folder = fs::absolute(o.output).parent_path();
  if (!fs::is_directory(folder))
    throw Exception("cannot create " + GbkFromUtf8(o.output) + ": folder " +
                    GbkFromUtf8(folder.string()) + " does not exist");
  const fs::path partial = fs::absolute(o.output + ".part" + std::to_string(getpid()));
  try {
    WriteInstaller(o, iniText, partial);
    fs::permissions(partial, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    if (!CurrentMachine().MoveFile(WindowsPath(partial.string()), WindowsPath(o.output), true))
      throw Exception("cannot replace " + GbkFromUtf8(o.output));
  } catch (...) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    throw;
  }
  out << "created " << o.output << " with " << o.packages.size() << " package"
      << (o.packages.size() == 1 ? "" : "s") << " and " << iniText.size() << " bytes of INI text\n";
  return kOk;
}

const Registration registration({"installer", "make an installer that carries packages", kUsageText,
                                 &RunInstaller});

}  // namespace
}  // namespace xxj::xxjpack
