// xxjpack installer and payload: what goes into an installer, what is
// refused before anything is written, and what payload shows.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "installer/posix/InstallerHarness.h"
#include "support/base/Sha256.h"
#include "support/base/TextEncoding.h"
#include "testutil/InstallerBytes.h"
#include "testutil/TempFolder.h"
#include "testutil/ToolRun.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::DemoMachine;
using testing::RunTool;

TEST(XxjpackInstaller, CarriesThePackagesInOrderAndTheIniTextInGbk) {
  DemoMachine demo(100);
  testing::TempFolder folder;
  // An INI text written as UTF-8 is carried as GBK.
  const fs::path ini = folder.WriteFile(
      "utf8.ini", "[ExeRegPath]\nExeRegPath16=\\SOFTWARE\\k\\\nRemark=第一行||第二行\n");
  const fs::path installer = folder.Path() / "单个";
  const testing::ToolResult made = RunTool(
      "xxjpack", std::vector<std::string>{"installer", installer.string(), "--ini", ini.string(),
                                          demo.SinglePricePackage().string()});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  EXPECT_TRUE((fs::status(installer).permissions() & fs::perms::owner_exec) != fs::perms::none);

  const std::string bytes = testing::TempFolder::ReadFile(installer);
  const std::string stub = testing::TempFolder::ReadFile(testing::ToolPath("xxjinstall"));
  const std::string package = testing::TempFolder::ReadFile(demo.SinglePricePackage());
  const std::string expected = testing::ExpectedInstallerBytes(
      stub, {package}, {Gbk("深圳市2026年11月信息价.xxj")}, Gbk("[ExeRegPath]\nExeRegPath16=\\SOFTWARE\\k\\\nRemark=第一行||第二行\n"));
  EXPECT_EQ(expected.size() % 8, 0u);
  EXPECT_EQ(testing::FirstDifference(bytes, expected), "none");
  // Between the package's record and the trailer, the INI text's record.
  const size_t iniSize = bytes.size() - stub.size() - (4 + package.size()) - 4 - 8;

  const testing::ToolResult shown =
      RunTool("xxjpack", std::vector<std::string>{"payload", installer.string()});
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  EXPECT_TRUE(Contains(shown.output, "packages  1")) << shown.output;
  EXPECT_TRUE(Contains(shown.output,
                       "深圳市2026年11月信息价  [深圳市建设工程材料信息价 "
                       "2026年11月（综合价）]  2026-11 .. 2026-11"))
      << shown.output;
  EXPECT_TRUE(Contains(shown.output, std::to_string(package.size()) + " bytes")) << shown.output;
  EXPECT_TRUE(Contains(shown.output, "SHA-256 ok")) << shown.output;
  EXPECT_TRUE(
      Contains(shown.output, "INI text  " + std::to_string(iniSize) + " bytes  SHA-256 ok"))
      << shown.output;
  EXPECT_TRUE(Contains(shown.output, "Remark=第一行||第二行")) << shown.output;
}

TEST(XxjpackInstaller, RefusesBadInputAndLeavesNothingBehind) {
  DemoMachine demo(100);
  testing::TempFolder folder;
  const fs::path ini = demo.Packages() / "2006ExeRegPath.ini";
  const fs::path notAPackage = folder.WriteFile("bad.xxj", std::string(600, 'x'));
  // INI texts that would send the installer looking under no product key.
  const fs::path noSection = folder.WriteFile("nosection.ini", "[Other]\nExeRegPath16=k\n");
  const fs::path noKey = folder.WriteFile(
      "nokey.ini", "[ExeRegPath]\nRemark=r\nExeRegPath16=\nRegPath=k\n[Other]\nExeRegPath=k\n");
  const fs::path out = folder.Path() / "out" / "installer";
  fs::create_directories(out.parent_path());
  const std::string good = demo.MonthlyPackage().string();
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"installer", out.string(), "--ini", ini.string(), good, notAPackage.string()},
       1,
       "bad.xxj"},
      {{"installer", out.string(), "--ini", ini.string(), (folder.Path() / "none.xxj").string()},
       1,
       "none.xxj"},
      {{"installer", out.string(), "--ini", (folder.Path() / "none.ini").string(), good},
       1,
       "none.ini"},
      {{"installer", out.string(), "--ini", ini.string(), "--stub",
        (folder.Path() / "nostub").string(), good},
       1,
       "nostub"},
      // An installer that carries packages is no stub for another.
      {{"installer", out.string(), "--ini", ini.string(), "--stub", demo.Installer().string(),
        good},
       1,
       "already carries packages"},
      {{"installer", out.string(), "--ini", noSection.string(), good},
       2,
       "nosection.ini has no [ExeRegPath] section"},
      {{"installer", out.string(), "--ini", noKey.string(), good},
       2,
       "nokey.ini names no product key"},
      {{"installer", out.string(), "--ini", ini.string()}, 2, "PACKAGE.xxj is required"},
      {{"installer", out.string(), good}, 2, "--ini is required"},
  };
  for (const auto& c : cases) {
    const testing::ToolResult run = RunTool("xxjpack", c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, c.message)) << run.output;
    EXPECT_TRUE(fs::is_empty(out.parent_path())) << run.output;
  }
  // Neither a package nor a bare xxjinstall carries packages, and payload
  // says so instead of calling their data damaged.
  for (const std::string& file : {good, testing::ToolPath("xxjinstall").string()}) {
    const testing::ToolResult notInstaller =
        RunTool("xxjpack", std::vector<std::string>{"payload", file});
    EXPECT_EQ(notInstaller.exitCode, 1);
    EXPECT_TRUE(Contains(notInstaller.output, "没有携带信息价文件")) << notInstaller.output;
  }
}

// One flipped byte of a product key: payload tells the INI text apart from
// the packages, which are whole. (The installer's refusal is among the
// damaged installers' whole runs.)
TEST(XxjpackInstaller, PayloadSaysTheIniTextDiffersWhenOneOfItsBytesFlipped) {
  DemoMachine demo(100);
  std::string bytes = testing::TempFolder::ReadFile(demo.Installer());
  const size_t key = bytes.rfind("ZKPM2016_SZ\\");
  ASSERT_NE(key, std::string::npos);
  bytes[key + 4] ^= 0x01;  // ZKPM3016_SZ: the 2016 installation would be skipped
  testing::TempFolder folder;
  const fs::path flipped = folder.WriteFile("flipped", bytes);
  const testing::ToolResult shown =
      RunTool("xxjpack", std::vector<std::string>{"payload", flipped.string()});
  EXPECT_EQ(shown.exitCode, 1) << shown.output;
  const size_t ini = shown.output.find("INI text  ");
  ASSERT_NE(ini, std::string::npos) << shown.output;
  EXPECT_TRUE(
      Contains(shown.output.substr(ini, shown.output.find('\n', ini) - ini), "SHA-256 DIFFERS"))
      << shown.output;
  EXPECT_FALSE(Contains(shown.output.substr(0, ini), "DIFFERS")) << shown.output;
}

TEST(XxjpackInstaller, PayloadNamesThePackageWhoseBytesChanged) {
  DemoMachine demo(100);
  std::string bytes = testing::TempFolder::ReadFile(demo.Installer());
  uint32_t payload = 0;
  std::memcpy(&payload, bytes.data() + bytes.size() - 4, 4);
  bytes[payload + 4 + 12] ^= 0x01;  // the first package's name
  testing::TempFolder folder;
  const fs::path flipped = folder.WriteFile("flipped", bytes);
  const testing::ToolResult shown =
      RunTool("xxjpack", std::vector<std::string>{"payload", flipped.string()});
  EXPECT_EQ(shown.exitCode, 1) << shown.output;
  const size_t second = shown.output.find("\n  2  ");
  ASSERT_NE(second, std::string::npos) << shown.output;
  EXPECT_TRUE(Contains(shown.output.substr(0, second), "SHA-256 DIFFERS")) << shown.output;
  EXPECT_TRUE(Contains(shown.output.substr(second), "SHA-256 ok")) << shown.output;
}

// A Windows stub as far as a signing tool reads it: the PE headers of a
// 64-bit console program with one section.
std::string WindowsStub() {
  std::string pe(0x600, '\0');
  auto put = [&pe](size_t at, uint32_t value, size_t size) {
    std::memcpy(pe.data() + at, &value, size);
  };
  pe.replace(0, 2, "MZ");
  put(0x3C, 0x80, 4);
  put(0x80, 0x4550, 4);         // "PE\0\0"
  put(0x84, 0x8664, 2);         // x86-64
  put(0x84 + 2, 1, 2);          // one section
  put(0x84 + 16, 0xF0, 2);      // optional header size
  put(0x84 + 18, 0x22, 2);      // an executable image
  const size_t optional = 0x84 + 20;
  put(optional, 0x20B, 2);      // PE32+
  put(optional + 32, 0x1000, 4);
  put(optional + 36, 0x200, 4);
  put(optional + 56, 0x2000, 4);
  put(optional + 60, 0x200, 4);
  put(optional + 64, 0x1234, 4);  // a checksum of the stub alone
  put(optional + 68, 3, 2);       // console
  put(optional + 108, 16, 4);     // data directories
  const size_t section = optional + 0xF0;
  pe.replace(section, 5, ".text");
  put(section + 8, 0x1000, 4);
  put(section + 12, 0x1000, 4);
  put(section + 16, 0x200, 4);
  put(section + 20, 0x200, 4);
  return pe;
}

// A Windows installer signed with Authenticode after xxjpack made it: the
// signature covers the payload, payload reads it, and one flipped byte of a
// package fails both the signature and the package's digest.
TEST(XxjpackInstaller, AuthenticodeSignatureCoversTheWindowsInstallersPayload) {
  DemoMachine demo(100);
  testing::TempFolder folder;
  const fs::path stub = folder.WriteFile("xxjinstall.exe", WindowsStub());
  const fs::path installer = folder.Path() / "信息价导入.exe";
  const testing::ToolResult made = RunTool(
      "xxjpack", std::vector<std::string>{"installer", installer.string(), "--stub", stub.string(),
                                          "--ini", (demo.Packages() / "2006ExeRegPath.ini").string(),
                                          demo.MonthlyPackage().string(),
                                          demo.SinglePricePackage().string()});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  EXPECT_EQ(fs::file_size(installer) % 8, 0u);
  const std::string q = testing::ShellQuote(installer.string());
  // The header's checksum is the whole installer's, payload included.
  const testing::ToolResult unsignedCheck = testing::RunShell("osslsigncode verify -in " + q);
  EXPECT_TRUE(Contains(unsignedCheck.output, "PE checksum")) << unsignedCheck.output;
  EXPECT_FALSE(Contains(unsignedCheck.output, "invalid PE checksum")) << unsignedCheck.output;

  const std::string key = testing::ShellQuote((folder.Path() / "key.pem").string());
  const std::string cert = testing::ShellQuote((folder.Path() / "cert.pem").string());
  const testing::ToolResult certificate = testing::RunShell(
      "openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=Test\\ Publisher -keyout " +
      key + " -out " + cert);
  ASSERT_EQ(certificate.exitCode, 0) << certificate.output;
  const fs::path signedInstaller = folder.Path() / "signed.exe";
  const std::string signedQ = testing::ShellQuote(signedInstaller.string());
  const testing::ToolResult signing = testing::RunShell("osslsigncode sign -certs " + cert +
                                                        " -key " + key + " -in " + q + " -out " +
                                                        signedQ);
  ASSERT_EQ(signing.exitCode, 0) << signing.output;
  // The signing tool added no zeros: its table follows the trailer.
  const std::string unsignedBytes = testing::TempFolder::ReadFile(installer);
  std::string bytes = testing::TempFolder::ReadFile(signedInstaller);
  uint32_t table = 0;
  std::memcpy(&table, bytes.data() + 0x84 + 20 + 112 + 32, 4);
  EXPECT_EQ(table, unsignedBytes.size());

  const testing::ToolResult verified =
      testing::RunShell("osslsigncode verify -CAfile " + cert + " -in " + signedQ);
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_TRUE(Contains(verified.output, "Signature verification: ok")) << verified.output;
  const testing::ToolResult shown =
      RunTool("xxjpack", std::vector<std::string>{"payload", signedInstaller.string()});
  EXPECT_EQ(shown.exitCode, 0) << shown.output;
  EXPECT_TRUE(Contains(shown.output, "packages  2")) << shown.output;
  EXPECT_FALSE(Contains(shown.output, "DIFFERS")) << shown.output;

  uint32_t payload = 0;
  std::memcpy(&payload, unsignedBytes.data() + unsignedBytes.size() - 4, 4);
  bytes[payload + 4 + 12] ^= 0x01;  // the first package's name
  const fs::path tampered = folder.WriteFile("tampered.exe", bytes);
  const testing::ToolResult tamperedCheck = testing::RunShell(
      "osslsigncode verify -CAfile " + cert + " -in " + testing::ShellQuote(tampered.string()));
  EXPECT_NE(tamperedCheck.exitCode, 0) << tamperedCheck.output;
  EXPECT_TRUE(Contains(tamperedCheck.output, "MISMATCH")) << tamperedCheck.output;
  const testing::ToolResult tamperedShown =
      RunTool("xxjpack", std::vector<std::string>{"payload", tampered.string()});
  EXPECT_EQ(tamperedShown.exitCode, 1) << tamperedShown.output;
  EXPECT_TRUE(Contains(tamperedShown.output, "SHA-256 DIFFERS")) << tamperedShown.output;

  // A signed stub would leave the packages outside its signature.
  const fs::path signedStub = folder.Path() / "signed-stub.exe";
  ASSERT_EQ(testing::RunShell("osslsigncode sign -certs " + cert + " -key " + key + " -in " +
                              testing::ShellQuote(stub.string()) + " -out " +
                              testing::ShellQuote(signedStub.string()))
                .exitCode,
            0);
  const testing::ToolResult refused = RunTool(
      "xxjpack", std::vector<std::string>{"installer", (folder.Path() / "x.exe").string(),
                                          "--stub", signedStub.string(), "--ini",
                                          (demo.Packages() / "2006ExeRegPath.ini").string(),
                                          demo.MonthlyPackage().string()});
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_TRUE(Contains(refused.output, "is signed")) << refused.output;
  EXPECT_FALSE(fs::exists(folder.Path() / "x.exe"));
}

// xxjpack as the tools' package installs it: PREFIX/bin/xxjpack, and each
// target's stub in PREFIX/lib/xxj-price-tools/stubs/TARGET. --target picks
// the stub, the system xxjpack runs on being the default; a missing stub is
// named with the place looked at, and nothing is made.
TEST(XxjpackInstaller, TakesTheStubOfTheTargetFromTheToolsLibraryFolder) {
  DemoMachine demo(100);
  testing::TempFolder folder;
  const fs::path prefix = folder.Path() / "usr";
  fs::create_directories(prefix / "bin");
  fs::copy_file(testing::ToolPath("xxjpack"), prefix / "bin" / "xxjpack");
  const fs::path stubs = prefix / "lib" / "xxj-price-tools" / "stubs";
  // The Windows stubs are told apart by a mark in their section's data.
  std::string windows32 = WindowsStub(), windows64 = WindowsStub();
  windows32.replace(0x400, 9, "windows32");
  windows64.replace(0x400, 9, "windows64");
  const std::string linuxStub = testing::TempFolder::ReadFile(testing::ToolPath("xxjinstall"));
  const struct {
    std::string target;
    std::string file;
    std::string bytes;
  } stubsByTarget[] = {{"linux", "xxjinstall", linuxStub},
                       {"windows32", "xxjinstall.exe", windows32},
                       {"windows64", "xxjinstall.exe", windows64}};
  for (const auto& s : stubsByTarget) {
    fs::create_directories(stubs / s.target);
    std::ofstream(stubs / s.target / s.file, std::ios::binary) << s.bytes;
  }
  const std::string ini = (demo.Packages() / "2006ExeRegPath.ini").string();
  const std::string package = demo.MonthlyPackage().string();
  const std::string xxjpack = testing::ShellQuote((prefix / "bin" / "xxjpack").string());
  auto make = [&](const std::string& options, const fs::path& out) {
    return testing::RunShell(xxjpack + " installer " + testing::ShellQuote(out.string()) +
                             " --ini " + testing::ShellQuote(ini) + " " + options + " " +
                             testing::ShellQuote(package));
  };

  const struct {
    std::string options;
    const std::string& stub;
    size_t mark;  // where the stubs differ; the PE checksum changes with the payload
  } cases[] = {{"", linuxStub, 0},
               {"--target linux", linuxStub, 0},
               {"--target windows32", windows32, 0x400},
               {"--target windows64", windows64, 0x400}};
  for (const auto& c : cases) {
    const fs::path out = folder.Path() / "out";
    fs::remove(out);
    const testing::ToolResult made = make(c.options, out);
    ASSERT_EQ(made.exitCode, 0) << c.options << "\n" << made.output;
    const std::string bytes = testing::TempFolder::ReadFile(out);
    ASSERT_GT(bytes.size(), c.stub.size()) << c.options;
    EXPECT_EQ(bytes.compare(c.mark, c.stub.size() - c.mark, c.stub, c.mark), 0) << c.options;
    const testing::ToolResult shown =
        RunTool("xxjpack", std::vector<std::string>{"payload", out.string()});
    EXPECT_EQ(shown.exitCode, 0) << c.options << "\n" << shown.output;
  }

  fs::remove(stubs / "windows64" / "xxjinstall.exe");
  const fs::path out = folder.Path() / "missing";
  const struct {
    std::string options;
    int exitCode;
    std::string message;
  } refused[] = {
      {"--target windows64", 1,
       "no installer for windows64 to copy at " +
           (stubs / "windows64" / "xxjinstall.exe").string()},
      {"--target windows16", 2, "--target"},
      {"--target windows32 --stub " +
           testing::ShellQuote((stubs / "windows32" / "xxjinstall.exe").string()),
       2, "excludes"},
  };
  for (const auto& r : refused) {
    const testing::ToolResult run = make(r.options, out);
    EXPECT_EQ(run.exitCode, r.exitCode) << r.options << "\n" << run.output;
    EXPECT_TRUE(Contains(run.output, r.message)) << r.options << "\n" << run.output;
    EXPECT_FALSE(fs::exists(out)) << r.options;
  }
}

}  // namespace
}  // namespace xxj
