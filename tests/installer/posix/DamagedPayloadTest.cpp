// Installers whose payload was damaged after xxjpack made them: cut off,
// with a trailer or a record size that points outside the file, with a
// package count that cannot fit, with a package that is no package, with a
// byte of a package or of the INI text flipped. Each run shows the error box
// naming the installer, ends with exit status 2 without offering a
// selection, touches no library and leaves no temporary folder behind.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "installer/posix/InstallerHarness.h"
#include "support/base/TextEncoding.h"
#include "testutil/TempFolder.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::DemoMachine;
using testing::InstallerResult;

uint32_t WordAt(const std::string& bytes, size_t at) {
  uint32_t word = 0;
  std::memcpy(&word, bytes.data() + at, 4);
  return word;
}

void PutWord(std::string& bytes, size_t at, uint32_t word) {
  std::memcpy(bytes.data() + at, &word, 4);
}

struct Damage {
  const char* what;
  std::function<void(std::string& installer)> apply;
  // The message names the installer's file: the damage is in the payload
  // itself, not in one package.
  bool namesInstaller = true;
  const char* says = nullptr;  // a part of the message, when it matters
};

// Offsets inside the installer: P from the trailer, then the records.
size_t PayloadStart(const std::string& bytes) {
  return WordAt(bytes, bytes.size() - 4);
}

const Damage kDamages[] = {
    {"cut inside the trailer", [](std::string& b) { b.resize(b.size() - 3); }},
    {"cut inside the first package", [](std::string& b) { b.resize(PayloadStart(b) + 700); }},
    {"cut inside the INI text",
     [](std::string& b) {
       const std::string tail = b.substr(b.size() - 8);
       b.resize(b.size() - 20);
       b += tail;
     }},
    {"trailer points past the end",
     [](std::string& b) { PutWord(b, b.size() - 4, static_cast<uint32_t>(b.size() + 10)); }},
    {"count that cannot fit", [](std::string& b) { PutWord(b, b.size() - 8, 0x40000000); }},
    {"one package more than carried", [](std::string& b) { PutWord(b, b.size() - 8, 3); }},
    {"size past the end", [](std::string& b) { PutWord(b, PayloadStart(b), 0xFFFFFFF0); }},
    {"first package is no package",
     [](std::string& b) { std::memset(b.data() + PayloadStart(b) + 4, 0x5A, 16); }, false},
    // A package that still opens, but is not the one that was packed.
    {"one byte flipped in the first package's name",
     [](std::string& b) { b[PayloadStart(b) + 4 + 12] ^= 0x01; }, true,
     "第1个信息价文件的内容与记录的SHA-256校验值不符"},
    // The 2016 product key turned into another: the run would skip that
    // installation and call itself done.
    {"one byte flipped in a product key of the INI text",
     [](std::string& b) { b[b.rfind("ZKPM2016_SZ\\") + 4] ^= 0x01; }, true,
     "设置文本的内容与记录的SHA-256校验值不符"},
};

TEST(WholeRunOfADamagedInstaller, ErrorBoxExitStatus2AndNothingTouched) {
  DemoMachine demo(100);
  const std::string good = testing::TempFolder::ReadFile(demo.Installer());
  std::vector<fs::path> libraries = demo.DekLibraries();
  libraries.push_back(demo.LegacyDatabase());
  libraries.push_back(demo.BillDatabase());
  std::vector<std::string> before;
  for (const fs::path& library : libraries)
    before.push_back(testing::TempFolder::ReadFile(library));

  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    std::string bytes = good;
    damage.apply(bytes);
    const fs::path damaged = demo.Installer().parent_path() / "damaged";
    fs::remove(damaged);
    std::ofstream(damaged, std::ios::binary) << bytes;
    fs::permissions(damaged, fs::perms::owner_all);

    const InstallerResult run = demo.RunInstaller(damaged, {"--console", "--yes"});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("【错误】"), std::string::npos) << run.output;
    // The installer lies outside the prefix's drives: named by its Linux path.
    if (damage.namesInstaller) {
      EXPECT_NE(run.output.find(fs::canonical(damaged).string()), std::string::npos) << run.output;
    }
    if (damage.says != nullptr) {
      EXPECT_NE(run.output.find(damage.says), std::string::npos) << run.output;
    }
    EXPECT_EQ(run.output.find("开始导入"), std::string::npos) << "no selection: " << run.output;
    for (size_t i = 0; i < libraries.size(); ++i)
      EXPECT_EQ(testing::TempFolder::ReadFile(libraries[i]), before[i]) << libraries[i];
    EXPECT_TRUE(fs::is_empty(demo.Tmp())) << "no package file is left behind";
  }
}

}  // namespace
}  // namespace xxj
