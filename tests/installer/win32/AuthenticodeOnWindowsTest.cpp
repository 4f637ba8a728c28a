// The Windows installer signed with Authenticode after xxjpack made it, as a
// publisher signs it: it still finds its payload and imports, and a byte
// changed after signing stops it before it writes anything. The signing
// tools are the Linux ones Wine runs on, started from here through Wine.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "installer/win32/WindowsDemoMachine.h"
#include "support/base/TextEncoding.h"
#include "testutil/TempFolder.h"
#include "testutil/ToolRun.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::InstallerResult;
using testing::TempFolder;
using testing::Utf8Name;
using testing::Utf8Path;
using testing::WindowsDemoMachine;

constexpr const char* kCode = "0101001";

// The Linux name of a file Wine shows as path; none when not under Wine.
std::optional<std::string> UnixName(const fs::path& path) {
  using UnixFileName = char*(CDECL*)(LPCWSTR);
  const auto unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unixFileName == nullptr) return std::nullopt;
  char* name = unixFileName(fs::absolute(path).c_str());
  if (name == nullptr) return std::nullopt;
  std::string result(name);
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

std::string Quoted(const std::string& unixName) {
  std::string quoted = "'";
  for (const char c : unixName) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a Linux shell command from folder (a Linux name), its output and
// exit status through files there: Wine starts a Linux program but gives no
// handle to wait for it.
testing::ToolResult RunOnLinux(const fs::path& folder, const std::string& unixFolder,
                               const std::string& command) {
  static int runs = 0;
  const std::string id = std::to_string(++runs);
  const fs::path status = folder / ("status" + id);
  std::ofstream(folder / ("run" + id + ".sh"), std::ios::binary)
      << "cd " << Quoted(unixFolder) << " || exit 1\n"
      << "(" << command << ") >output" << id << " 2>&1\n"
      << "echo $? >status" << id << ".part && mv status" << id << ".part status" << id << "\n";
  // Wine hands the Linux program its command line's words.
  std::wstring line =
      L"Z:\\bin\\sh \"" + Utf8Path(unixFolder + "/run" + id + ".sh").wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                      nullptr, &startup, &process))
    return {-1, "cannot start /bin/sh through Wine"};
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!fs::exists(status)) {
    if (std::chrono::steady_clock::now() > deadline) return {-1, command + ": no end in 5 min"};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {std::stoi(TempFolder::ReadFile(status)),
          TempFolder::ReadFile(folder / ("output" + id))};
}

TEST(WholeRunOnWindows, AnAuthenticodeSignedInstallerImportsAndOneChangedAfterSigningDoesNot) {
  WindowsDemoMachine demo(60);
  Machine& machine = demo.GetMachine();
  TempFolder folder;
  const std::optional<std::string> unixFolder = UnixName(folder.Path());
  const std::optional<std::string> unixInstaller = UnixName(demo.Installer());
  if (!unixFolder || !unixInstaller) GTEST_SKIP() << "signs with the Linux tools under Wine";

  const testing::ToolResult certificate = RunOnLinux(
      folder.Path(), *unixFolder,
      "openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj '/CN=Test Publisher' "
      "-keyout key.pem -out cert.pem");
  ASSERT_EQ(certificate.exitCode, 0) << certificate.output;
  const testing::ToolResult signing =
      RunOnLinux(folder.Path(), *unixFolder,
                 "osslsigncode sign -certs cert.pem -key key.pem -n 信息价导入 -in " +
                     Quoted(*unixInstaller) + " -out signed.exe");
  ASSERT_EQ(signing.exitCode, 0) << signing.output;
  const testing::ToolResult verified = RunOnLinux(
      folder.Path(), *unixFolder, "osslsigncode verify -CAfile cert.pem -in signed.exe");
  ASSERT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_TRUE(Contains(verified.output, "Signature verification: ok")) << verified.output;

  // The Windows xxjpack reads the signed installer's payload whole.
  const fs::path signedInstaller = folder.Path() / "signed.exe";
  const testing::ToolResult shown =
      testing::RunTool("xxjpack", std::vector<std::string>{"payload", Utf8Name(signedInstaller)});
  EXPECT_EQ(shown.exitCode, 0) << shown.output;
  EXPECT_TRUE(Contains(shown.output, "packages  2")) << shown.output;
  EXPECT_FALSE(Contains(shown.output, "DIFFERS")) << shown.output;

  // One byte of the first package changed after signing: the signature no
  // longer verifies, and the installer refuses before writing anything.
  const std::string unsignedBytes = TempFolder::ReadFile(demo.Installer());
  const std::string signedBytes = TempFolder::ReadFile(signedInstaller);
  ASSERT_GT(signedBytes.size(), unsignedBytes.size()) << "the certificate table follows";
  uint32_t payload = 0;
  std::memcpy(&payload, unsignedBytes.data() + unsignedBytes.size() - 4, 4);
  std::string tampered = signedBytes;
  tampered[payload + 4 + 12] ^= 0x01;
  folder.WriteFile("tampered.exe", tampered);
  const testing::ToolResult tamperedCheck = RunOnLinux(
      folder.Path(), *unixFolder, "osslsigncode verify -CAfile cert.pem -in tampered.exe");
  EXPECT_NE(tamperedCheck.exitCode, 0) << tamperedCheck.output;

  std::vector<std::string> librariesBefore;
  for (const std::string& library : demo.DekLibraries())
    librariesBefore.push_back(TempFolder::ReadFile(demo.Native(library)));
  std::ofstream(demo.Installer(), std::ios::binary | std::ios::trunc) << tampered;
  const InstallerResult refused = demo.Run();
  EXPECT_EQ(refused.exitCode, 2) << refused.output;
  EXPECT_TRUE(Contains(refused.output, "中的信息价数据已损坏")) << refused.output;
  for (size_t i = 0; i < librariesBefore.size(); ++i)
    EXPECT_EQ(TempFolder::ReadFile(demo.Native(demo.DekLibraries()[i])), librariesBefore[i]);

  const std::vector<double> expected = {
      testing::MonthlyPackagePrice(machine, demo.MonthlyPackage(), kCode, 9),
      testing::MonthlyPackagePrice(machine, demo.MonthlyPackage(), kCode, 10),
      testing::SinglePackagePrice(machine, demo.SinglePricePackage(), kCode)};
  std::ofstream(demo.Installer(), std::ios::binary | std::ios::trunc) << signedBytes;
  const InstallerResult run = demo.Run();
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "【提示】有2个信息价文件已经安装!")) << run.output;
  for (const std::string& library : demo.DekLibraries())
    EXPECT_EQ(testing::DekPrices2026(machine, library, kCode), expected) << library;
}

}  // namespace
}  // namespace xxj
