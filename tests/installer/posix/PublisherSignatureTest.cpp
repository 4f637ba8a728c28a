// Installers signed by their publisher with xxjpack installer --sign and
// checked with xxjpack verify: a signed installer runs as an unsigned one,
// each kind of tampering is refused and named, the minisign tool checks our
// signature and a signature it made is carried and checked here, and a
// protected key's passphrase never comes from the command line.

#ifdef XXJ_SIGNING

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "installer/posix/InstallerHarness.h"
#include "signing/Minisign.h"
#include "testutil/TempFolder.h"
#include "testutil/ToolRun.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::DemoMachine;
using testing::RunTool;
using testing::TempFolder;
using testing::ToolResult;

// Shell-quotes a path so that the command lines passed to RunShell stay one word each, even with
// spaces or Chinese characters in the temporary folder.
std::string Q(const fs::path& path) {
  return testing::ShellQuote(path.string());
}

// A publisher's key pair written to folder, the secret key unprotected.
struct KeyFiles {
  fs::path publicKey, secretKey;
  // Each construction generates a fresh key pair, so two KeyFiles in one test never share a key;
  // passing std::nullopt writes the secret key with no passphrase, which lets xxjpack sign without
  // prompting.
  KeyFiles(TempFolder& folder, const std::string& name) {
    PublicKey pub;
    SecretKey secret;
    GenerateKeyPair(pub, secret);
    publicKey = folder.WriteFile(name + ".pub", PublicKeyFileText(pub));
    secretKey = folder.WriteFile(name + ".key", SecretKeyFileText(secret, std::nullopt));
  }
};

// The xxjpack installer command line for the demo's two packages.
std::vector<std::string> InstallerArgs(const DemoMachine& demo, const fs::path& output,
                                       const std::vector<std::string>& signing) {
  // The signing flags go between the INI and the packages, and the monthly package is always
  // first; later checks rely on that order, e.g. the verify line numbered 1 names the monthly
  // package.
  std::vector<std::string> args = {"installer", output.string(), "--ini",
                                   (demo.Packages() / "2006ExeRegPath.ini").string()};
  args.insert(args.end(), signing.begin(), signing.end());
  args.push_back(demo.MonthlyPackage().string());
  args.push_back(demo.SinglePricePackage().string());
  return args;
}

ToolResult Verify(const fs::path& installer, const fs::path& key,
                  const std::vector<std::string>& more = {}) {
  // Extra options are appended after the key, so callers can add flags such as --save-manifest.
  std::vector<std::string> args = {"verify", installer.string(), "--key", key.string()};
  args.insert(args.end(), more.begin(), more.end());
  return RunTool("xxjpack", args);
}

// The bytes with the first occurrence of from, after position at, replaced.
void Replace(std::string& bytes, const std::string& from, const std::string& to, size_t at = 0) {
  // Searching from at, which callers set to the start of the signature block, keeps the
  // replacement inside that block even if the same text also occurs earlier in the stub or
  // payload.
  const size_t found = bytes.find(from, at);
  ASSERT_NE(found, std::string::npos) << from;
  bytes.replace(found, from.size(), to);
}

// One signed installer is made and checked; then copies of its bytes are each tampered in one way,
// and each must be refused with exit 1 and its own message, while another key and an unsigned
// installer are refused too.
TEST(XxjpackSigning, ASignedInstallerVerifiesRunsAsBeforeAndEachTamperingIsNamed) {
  DemoMachine demo(100);
  TempFolder folder;
  const KeyFiles keys(folder, "publisher");
  const KeyFiles other(folder, "other");
  const fs::path installer = folder.Path() / "信息价导入";
  const ToolResult made =
      RunTool("xxjpack", InstallerArgs(demo, installer,
                                       {"--sign", keys.secretKey.string(), "--sequence", "7"}));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  // The sequence given with --sign comes back both in xxjpack's own report and, below, in the
  // trusted comment verify prints.
  EXPECT_TRUE(Contains(made.output, "signed (sequence 7)")) << made.output;

  const ToolResult verified = Verify(installer, keys.publicKey);
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_TRUE(Contains(verified.output, "trusted   sequence 7")) << verified.output;
  EXPECT_TRUE(Contains(verified.output, "target    linux")) << verified.output;
  EXPECT_TRUE(Contains(verified.output, "1  " + demo.MonthlyPackage().filename().string() +
                                            "  library "))
      << verified.output;
  EXPECT_TRUE(Contains(verified.output, "verified")) << verified.output;

  // Readers that know nothing of signatures read it as before.
  const ToolResult payload = RunTool("xxjpack", std::vector<std::string>{"payload", installer.string()});
  // The payload subcommand must still count both packages in a signed installer, showing that the
  // signature block does not disturb how the payload is found.
  EXPECT_EQ(payload.exitCode, 0) << payload.output;
  EXPECT_TRUE(Contains(payload.output, "packages  2")) << payload.output;
  const testing::InstallerResult dryRun = demo.RunInstaller(installer, {"--console", "--dry-run"});
  EXPECT_EQ(dryRun.exitCode, 0) << dryRun.output;
  EXPECT_TRUE(Contains(dryRun.output, "将改变")) << dryRun.output;

  // The untampered bytes are kept so that each case below starts from its own copy.
  const std::string good = TempFolder::ReadFile(installer);
  // The signature block begins at this marker; the manifest and trusted-comment cases search from
  // here.
  const size_t block = good.find("xxjinstall manifest 1\n");
  ASSERT_NE(block, std::string::npos);
  uint32_t payloadStart = 0;
  // The last four bytes of the installer hold a 32-bit offset where the payload begins, read in
  // host byte order; the package case flips a bit 16 bytes past that offset.
  std::memcpy(&payloadStart, good.data() + good.size() - 4, 4);
  // Each case names the tampering, applies it to a copy, and gives the text the refusal must
  // contain.
  const struct {
    const char* what;
    std::function<void(std::string&)> tamper;
    const char* says;
  } cases[] = {
      {"a byte of a package", [&](std::string& b) { b[payloadStart + 4 + 12] ^= 0x01; },
       "的内容与发布者清单不符"},
      {"a product key of the INI text",
       [](std::string& b) { b[b.rfind("ZKPM2016_SZ\\") + 4] ^= 0x01; },
       "中的设置文本与发布者清单不符"},
      {"the manifest's sequence",
       [&](std::string& b) { Replace(b, "sequence 7\n", "sequence 9\n", block); },
       "BAD: the manifest or its signature was changed"},
      {"a byte of the signature",
       [&](std::string& b) {
         // Past the algorithm and key id, inside the signature itself.
         const size_t line = b.find("\nR", b.find("untrusted comment:", block)) + 40;
         // Toggling between A and B always changes the byte and keeps it a base64 character, so
         // the line still decodes and only the signature check can catch it.
         b[line] = b[line] == 'A' ? 'B' : 'A';
       },
       "BAD: the manifest or its signature was changed"},
      {"the trusted comment",
       [&](std::string& b) {
         // Only the trusted comment changes here, not the manifest's own sequence line, so verify
         // must report it apart from a changed manifest.
         Replace(b, "trusted comment: sequence 7", "trusted comment: sequence 9", block);
       },
       "BAD: the trusted comment was changed"},
  };
  // Every case writes to the same file name, overwriting the previous tampered copy, and expects
  // exit 1 with the case's message.
  for (const auto& c : cases) {
    std::string bytes = good;
    c.tamper(bytes);
    const fs::path tampered = folder.WriteFile("tampered", bytes);
    const ToolResult refused = Verify(tampered, keys.publicKey);
    EXPECT_EQ(refused.exitCode, 1) << c.what << ": " << refused.output;
    EXPECT_TRUE(Contains(refused.output, c.says)) << c.what << ": " << refused.output;
  }
  // A genuine installer checked against a key from another pair must be refused, not treated as
  // tampered.
  const ToolResult otherKey = Verify(installer, other.publicKey);
  EXPECT_EQ(otherKey.exitCode, 1) << otherKey.output;
  EXPECT_TRUE(Contains(otherKey.output, "made with another key")) << otherKey.output;
  // The demo's own installer carries no signature block at all.
  const ToolResult unsignedOne = Verify(demo.Installer(), keys.publicKey);
  EXPECT_EQ(unsignedOne.exitCode, 1) << unsignedOne.output;
  EXPECT_TRUE(Contains(unsignedOne.output, "NOT SIGNED")) << unsignedOne.output;

  // A signed installer has a sequence number, and only one way of signing.
  const fs::path refused = folder.Path() / "refused";
  // Four refused command lines: --sign without a sequence, a sequence without signing, sequence 0,
  // and both --sign and --signature; each must exit 2 and leave no output file.
  for (const auto& signing : std::vector<std::vector<std::string>>{
           {"--sign", keys.secretKey.string()},
           {"--sequence", "3"},
           {"--sign", keys.secretKey.string(), "--sequence", "0"},
           {"--sign", keys.secretKey.string(), "--signature", "x.minisig", "--sequence", "3"}}) {
    const ToolResult result = RunTool("xxjpack", InstallerArgs(demo, refused, signing));
    EXPECT_EQ(result.exitCode, 2) << signing[0] << ": " << result.output;
    EXPECT_FALSE(fs::exists(refused)) << signing[0];
  }
}

// Both directions are checked: minisign verifies the manifest xxjpack signed, and xxjpack carries
// and verifies a signature made by minisign.
TEST(XxjpackSigning, MinisignVerifiesOurManifestAndASignatureItMadeIsCarriedAndVerified) {
  DemoMachine demo(100);
  TempFolder folder;
  const KeyFiles keys(folder, "publisher");
  const fs::path installer = folder.Path() / "signed";
  ASSERT_EQ(RunTool("xxjpack", InstallerArgs(demo, installer,
                                             {"--sign", keys.secretKey.string(), "--sequence",
                                              "7"}))
                .exitCode,
            0);
  const fs::path manifest = folder.Path() / "manifest";
  // --save-manifest writes the signed manifest; the minisign check below expects its signature
  // beside it with the .minisig suffix.
  const ToolResult saved = Verify(installer, keys.publicKey, {"--save-manifest", manifest.string()});
  ASSERT_EQ(saved.exitCode, 0) << saved.output;
  // minisign -V checks the file given by -m against the signature given by -x using the public key
  // given by -p, and prints the trusted comment it verified.
  const ToolResult byMinisign = testing::RunShell("minisign -V -p " + Q(keys.publicKey) + " -m " +
                                                  Q(manifest) + " -x " + Q(manifest) + ".minisig");
  EXPECT_EQ(byMinisign.exitCode, 0) << byMinisign.output;
  EXPECT_TRUE(Contains(byMinisign.output, "Trusted comment: sequence 7")) << byMinisign.output;

  // A publisher who signs with minisign: the manifest first, no installer
  // yet; then the installer carrying minisign's signature of it.
  const fs::path itsPub = folder.Path() / "its.pub";
  const fs::path itsKey = folder.Path() / "its.key";
  // -G makes a minisign key pair and -W leaves the secret key without a password, so the signing
  // step below needs no input.
  ASSERT_EQ(testing::RunShell("minisign -G -W -p " + Q(itsPub) + " -s " + Q(itsKey)).exitCode, 0);
  const fs::path toSign = folder.Path() / "to-sign";
  const fs::path second = folder.Path() / "second";
  // With --manifest-out and no signing key, xxjpack writes only the manifest to be signed and no
  // installer.
  const ToolResult manifestOnly = RunTool(
      "xxjpack", InstallerArgs(demo, second, {"--sequence", "8", "--manifest-out", toSign.string()}));
  ASSERT_EQ(manifestOnly.exitCode, 0) << manifestOnly.output;
  EXPECT_FALSE(fs::exists(second));
  // The -t trusted comment must read "sequence 8" to match the --sequence given when the signature
  // is carried.
  ASSERT_EQ(testing::RunShell("minisign -S -s " + Q(itsKey) + " -m " + Q(toSign) +
                              " -t 'sequence 8'")
                .exitCode,
            0);
  const ToolResult carried = RunTool(
      "xxjpack", InstallerArgs(demo, second,
                               {"--sequence", "8", "--signature", toSign.string() + ".minisig"}));
  ASSERT_EQ(carried.exitCode, 0) << carried.output;
  const ToolResult verified = Verify(second, itsPub);
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_TRUE(Contains(verified.output, "trusted   sequence 8")) << verified.output;
  // A signature whose trusted comment names another sequence is not carried.
  const fs::path third = folder.Path() / "third";
  // The same signature offered for sequence 9 must be refused and leave no installer.
  const ToolResult otherSequence = RunTool(
      "xxjpack", InstallerArgs(demo, third,
                               {"--sequence", "9", "--signature", toSign.string() + ".minisig"}));
  EXPECT_NE(otherSequence.exitCode, 0) << otherSequence.output;
  EXPECT_TRUE(Contains(otherSequence.output, "not \"sequence 9\"")) << otherSequence.output;
  EXPECT_FALSE(fs::exists(third));
}

// A passphrase-protected key is signed with in five ways; only the three sources of the right
// passphrase succeed, and each outcome has its own exit status and message.
TEST(XxjpackSigning, AProtectedKeysPassphraseComesFromADescriptorTheEnvironmentOrStandardInput) {
  DemoMachine demo(100);
  TempFolder folder;
  PublicKey pub;
  SecretKey secret;
  GenerateKeyPair(pub, secret);
  const fs::path publicKey = folder.WriteFile("k.pub", PublicKeyFileText(pub));
  // Quick scrypt work, so the test does not spend a gigabyte.
  const fs::path secretKey = folder.WriteFile(
      "k.key", SecretKeyFileText(secret, std::string("口令 one"), {524288, 16777216}));
  const fs::path passphrase = folder.WriteFile("pass", "口令 one\nnot this line\n");
  const std::string xxjpack = Q(testing::ToolPath("xxjpack"));
  // Builds a full shell command line, quoting every argument, so each case only appends its
  // redirections and flags.
  const auto command = [&](const fs::path& output) {
    std::string line = xxjpack;
    for (const std::string& arg : InstallerArgs(demo, output, {"--sign", secretKey.string(),
                                                              "--sequence", "4"}))
      line += " " + testing::ShellQuote(arg);
    return line;
  };
  // The descriptor and environment cases redirect standard input from /dev/null so the passphrase
  // can come only from the named source; the passphrase file's second line checks that only its
  // first line is read.
  const struct {
    const char* what;
    std::string suffix;
    int exitCode;
    const char* says;
  } cases[] = {
      {"a descriptor", " --passphrase-fd 3 3<" + Q(passphrase) + " </dev/null", 0, "signed"},
      {"the environment", " --passphrase-env XXJ_PASS </dev/null", 0, "signed"},
      {"standard input", " <" + Q(passphrase), 0, "signed"},
      {"a wrong passphrase", " --passphrase-env XXJ_WRONG </dev/null", 1, "口令不对"},
      {"none at all", " </dev/null", 2, "is protected"},
  };
  int run = 0;
  for (const auto& c : cases) {
    const fs::path output = folder.Path() / ("installer" + std::to_string(++run));
    // Both variables are set for every run, so a case chooses its passphrase only by which one it
    // names.
    const ToolResult result = testing::RunShell("XXJ_PASS='口令 one' XXJ_WRONG='口令 two' " +
                                                command(output) + c.suffix);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.what << ": " << result.output;
    EXPECT_TRUE(Contains(result.output, c.says)) << c.what << ": " << result.output;
    // An installer file exists exactly when the run succeeded, and each one made must verify with
    // the matching public key.
    EXPECT_EQ(fs::exists(output), c.exitCode == 0) << c.what;
    if (c.exitCode == 0) {
      EXPECT_EQ(Verify(output, publicKey).exitCode, 0) << c.what;
    }
  }
}

// Reads the same four-byte trailer offset as the first test.
uint32_t PayloadStart(const std::string& bytes) {
  uint32_t start = 0;
  std::memcpy(&start, bytes.data() + bytes.size() - 4, 4);
  return start;
}

// The payload of into with the signature block of from put before it, as
// one who reuses a publisher's signature for other packages would.
std::string WithBlockOf(const std::string& from, const std::string& into) {
  // The block spans from the manifest marker up to from's payload offset. For example, if into's
  // payload starts at 1000 and the block is 300 bytes, the result is into's first 1000 bytes, the
  // block, into's payload without its old trailer, and a new trailer of 1300.
  const size_t blockStart = from.find("xxjinstall manifest 1\n");
  const std::string block = from.substr(blockStart, PayloadStart(from) - blockStart);
  const uint32_t start = PayloadStart(into);
  std::string bytes = into.substr(0, start) + block + into.substr(start, into.size() - 4 - start);
  const uint32_t moved = start + static_cast<uint32_t>(block.size());
  return bytes.append(reinterpret_cast<const char*>(&moved), 4);
}

// A stub that trusts one publisher runs only what that publisher signed:
// every other payload is refused with exit status 2 and the reason, by the
// dry run as by the run, before any library is written.
TEST(WholeRunOfATrustingInstaller, RefusesEveryPayloadItsPublisherDidNotSignBeforeWriting) {
  // The stub made by trust holds the publisher's public key; every unsigned or wrongly signed
  // payload must be refused before any library changes, and the correctly signed one must install.
  DemoMachine demo(100);
  TempFolder folder;
  const KeyFiles keys(folder, "publisher");
  const KeyFiles other(folder, "other");
  const fs::path stub = folder.Path() / "trusting";
  // Wraps the xxjinstall program with the publisher's public key into a new stub that all
  // installers below are built on.
  const ToolResult trusted = RunTool(
      "xxjpack", std::vector<std::string>{"trust", testing::ToolPath("xxjinstall").string(),
                                          keys.publicKey.string(), stub.string()});
  ASSERT_EQ(trusted.exitCode, 0) << trusted.output;
  const auto make = [&](const std::string& name, std::vector<std::string> signing,
                        std::vector<fs::path> packages = {}) {
    const fs::path installer = folder.Path() / name;
    std::vector<std::string> args = {"installer", installer.string(), "--stub", stub.string(),
                                     "--ini", (demo.Packages() / "2006ExeRegPath.ini").string()};
    args.insert(args.end(), signing.begin(), signing.end());
    // An empty package list means the demo's two packages in the usual order; the swapped
    // installer passes them reversed.
    if (packages.empty()) packages = {demo.MonthlyPackage(), demo.SinglePricePackage()};
    for (const fs::path& package : packages) args.push_back(package.string());
    const ToolResult made = RunTool("xxjpack", args);
    EXPECT_EQ(made.exitCode, 0) << name << ": " << made.output;
    return TempFolder::ReadFile(installer);
  };
  const std::string good = make("good", {"--sign", keys.secretKey.string(), "--sequence", "5"});
  const std::string unsignedOne = make("unsigned", {});
  const std::string otherKey = make("other", {"--sign", other.secretKey.string(), "--sequence", "5"});
  const std::string swapped = make("swapped", {}, {demo.SinglePricePackage(), demo.MonthlyPackage()});
  // A 512-byte file starting with the PE magic MZ stands in as a Windows stub, so xxjpack signs
  // the manifest for the windows target.
  const fs::path windowsStub = folder.WriteFile("stub.exe", "MZ" + std::string(510, '\0'));
  const fs::path forWindows = folder.Path() / "windows.exe";
  ASSERT_EQ(RunTool("xxjpack", std::vector<std::string>{
                                   "installer", forWindows.string(), "--stub",
                                   windowsStub.string(), "--ini",
                                   (demo.Packages() / "2006ExeRegPath.ini").string(), "--sign",
                                   keys.secretKey.string(), "--sequence", "5",
                                   demo.MonthlyPackage().string(),
                                   demo.SinglePricePackage().string()})
                .exitCode,
            0);
  const size_t block = good.find("xxjinstall manifest 1\n");
  // Replacements start at the signature block, so only the signed text changes.
  const auto changed = [&good, block](const std::string& from, const std::string& to) {
    std::string bytes = good;
    bytes.replace(bytes.find(from, block), from.size(), to);
    return bytes;
  };
  const struct {
    const char* what;
    std::string installer;
    const char* reason;
  } cases[] = {
      {"unsigned", unsignedOne, "它没有发布者签名"},
      {"signed with another key", otherKey, "不是受信任的密钥"},
      {"a changed manifest", changed("sequence 5\n", "sequence 6\n"), "签名不符：清单或签名已被改动"},
      {"a changed signature",
       [&] {
         std::string bytes = good;
         const size_t at = bytes.find("\nR", bytes.find("untrusted comment:", block)) + 40;
         bytes[at] = bytes[at] == 'A' ? 'B' : 'A';
         return bytes;
       }(),
       "签名不符：清单或签名已被改动"},
      {"a changed trusted comment",
       changed("trusted comment: sequence 5", "trusted comment: sequence 6"),
       "签名的可信注释已被改动"},
      {"packages not as the manifest says", WithBlockOf(good, swapped),
       "第1个信息价文件（" },
      {"a signature made for Windows", WithBlockOf(TempFolder::ReadFile(forWindows), unsignedOne),
       "发布者签名的目标系统是windows"},
  };
  // Library bytes are saved once; every refused case must leave them exactly so.
  std::vector<std::string> before;
  for (const fs::path& library : demo.DekLibraries()) before.push_back(TempFolder::ReadFile(library));
  for (const auto& c : cases) {
    const fs::path installer = folder.WriteFile("tampered", c.installer);
    // The written file needs execute permission to be run as an installer.
    fs::permissions(installer, fs::perms::owner_all);
    // Both the dry run and the real run must refuse with exit 2 and name the reason.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--console", "--dry-run"},
          std::vector<std::string>{"--console", "--yes"}}) {
      const testing::InstallerResult run = demo.RunInstaller(installer, args);
      EXPECT_EQ(run.exitCode, 2) << c.what << " " << args[1] << ": " << run.output;
      EXPECT_TRUE(Contains(run.output, "的发布者无法证实：")) << c.what << ": " << run.output;
      EXPECT_TRUE(Contains(run.output, c.reason)) << c.what << ": " << run.output;
    }
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_TRUE(TempFolder::ReadFile(demo.DekLibraries()[i]) == before[i])
          << c.what << ": " << demo.DekLibraries()[i] << " was written";
  }

  // The correctly signed installer, on the same stub, still installs both packages, so the
  // refusals above come from the payloads, not the stub.
  const fs::path installer = folder.WriteFile("good-installer", good);
  fs::permissions(installer, fs::perms::owner_all);
  const testing::InstallerResult run = demo.RunInstaller(installer, {"--console", "--yes"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "有2个信息价文件已经安装")) << run.output;
}

// trust accepts only a Linux stub that has room for the key; a Windows stub and an ELF file with
// no slot are both refused.
TEST(XxjpackSigning, TrustTakesOnlyALinuxStubWithItsSlot) {
  TempFolder folder;
  const KeyFiles keys(folder, "publisher");
  const fs::path windowsStub = folder.WriteFile("stub.exe", "MZ" + std::string(510, '\0'));
  // The ELF magic bytes followed by zeros make a 512-byte file that looks like a Linux executable
  // yet holds no slot.
  const fs::path noSlot = folder.WriteFile("no-slot", "\177ELF" + std::string(508, '\0'));
  for (const fs::path& stub : {windowsStub, noSlot}) {
    const fs::path output = folder.Path() / "out";
    const ToolResult refused = RunTool(
        "xxjpack", std::vector<std::string>{"trust", stub.string(), keys.publicKey.string(),
                                            output.string()});
    // A refused trust exits 2 and must not leave a partial output file.
    EXPECT_EQ(refused.exitCode, 2) << stub << ": " << refused.output;
    EXPECT_FALSE(fs::exists(output)) << stub;
  }
}

}  // namespace
}  // namespace xxj

#endif  // XXJ_SIGNING
