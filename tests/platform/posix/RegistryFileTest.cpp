// The prefix's registry files are read once and then looked up in memory;
// they are read again only when the file on disk changed.

#include "platform/posix/WineRegistryFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/base/TextEncoding.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

using testing::TestPrefix;
namespace fs = std::filesystem;

// As a prefix's registry is when a run starts: written a while ago.
void WrittenAgo(const fs::path& file, std::chrono::minutes age) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - age);
}

std::string ExePath(WineRegistryFile& file, const std::string& product) {
  auto key = file.OpenKey("\\SOFTWARE\\Velmora\\" + product + "\\", RegistryView::Bits32);
  return key ? key->ReadString("ExePath") : "<absent>";
}

TEST(WineRegistryFile, ReadsOnceForManyOpensAndAgainWhenTheFileChanges) {
  TestPrefix prefix;
  const fs::path path = prefix.Path() / "system.reg";
  WineRegistryFile file(path.string());
  EXPECT_EQ(ExePath(file, "P1"), "<absent>");  // no file yet
  EXPECT_EQ(file.Reads(), 0);

  prefix.WriteSystemReg({
      {"Software\\Wow6432Node\\Velmora\\P1", "ExePath", "C:\\one\\"},
      {"Software\\Wow6432Node\\Velmora\\P2", "ExePath", "C:\\two\\"},
  });
  WrittenAgo(path, std::chrono::minutes(60));
  for (int round = 0; round < 50; ++round) {
    EXPECT_EQ(ExePath(file, "P1"), "C:\\one\\");
    EXPECT_EQ(ExePath(file, "p2"), "C:\\two\\");
    EXPECT_EQ(ExePath(file, "P3"), "<absent>");
  }
  EXPECT_EQ(file.Reads(), 1);

  prefix.WriteSystemReg({{"Software\\Wow6432Node\\Velmora\\P1", "ExePath", "C:\\moved\\"}});
  WrittenAgo(path, std::chrono::minutes(30));
  EXPECT_EQ(ExePath(file, "P1"), "C:\\moved\\");
  EXPECT_EQ(ExePath(file, "P2"), "<absent>");
  EXPECT_EQ(file.Reads(), 2);

  // A file written just now may be written again within the same tick of the
  // file clock, so it is not trusted until it has aged.
  prefix.WriteSystemReg({{"Software\\Wow6432Node\\Velmora\\P1", "ExePath", "C:\\fresh\\"}});
  EXPECT_EQ(ExePath(file, "P1"), "C:\\fresh\\");
  EXPECT_EQ(ExePath(file, "P1"), "C:\\fresh\\");
  EXPECT_EQ(file.Reads(), 4);

  fs::remove(path);
  EXPECT_EQ(ExePath(file, "P1"), "<absent>");
  EXPECT_EQ(file.Reads(), 4);
}

// Keys that hold the same path in other letter case, keys named again later
// in the file and keys known only from the keys below them are all found
// through the index, as a scan of the file finds them.
TEST(WineRegistryFile, IndexFindsEveryFormOfAKey) {
  TestPrefix prefix;
  const std::string text =
      "WINE REGISTRY Version 2\n"
      "#arch=win32\n"
      "[Software\\\\A\\\\B\\\\C] 1\n"
      "\"V\"=\"first\"\n"
      "[Software\\\\A\\\\B\\\\D] 1\n"
      "[software\\\\a\\\\X] 1\n"
      "[\\\\Software\\\\\\\\Lead] 1\n"
      "\"V\"=\"lead\"\n"
      "[Software\\\\\\x5de5\\\\Sub] 1\n"
      "[Software\\\\A\\\\B\\\\C] 1\n"
      "\"W\"=\"second\"\n";
  const fs::path path = prefix.Path() / "system.reg";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs(text.c_str(), out);
  std::fclose(out);
  WineRegistryFile file(path.string());
  const struct {
    std::string key;
    bool found;
    std::vector<std::string> subKeys;
  } cases[] = {
      {"Software", true, {"A", "Lead", Gbk("工")}},
      {"Software\\A", true, {"B", "X"}},
      {"SOFTWARE\\A\\B", true, {"C", "D"}},
      {"Software\\a\\b\\c", true, {}},
      {"Software\\A\\X", true, {}},
      {"Software\\Lead", true, {}},
      {Gbk("Software\\工"), true, {"Sub"}},
      {"Software\\A\\Bx", false, {}},
      {"Software\\A\\B\\C\\Z", false, {}},
      {"Software\\B", false, {}},
  };
  for (const auto& c : cases) {
    const auto key = file.OpenKey(c.key, RegistryView::Bits32);
    ASSERT_EQ(key != nullptr, c.found) << c.key;
    if (key) {
      EXPECT_EQ(key->SubKeyNames(), c.subKeys) << c.key;
    }
  }
  const auto twice = file.OpenKey("Software\\A\\B\\C", RegistryView::Native);
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->ValueNames(), (std::vector<std::string>{"V", "W"}));
  EXPECT_EQ(file.OpenKey("Software\\Lead", RegistryView::Native)->ReadString("V"), "lead");
}

// The file is read in pieces: a line longer than a piece, and lines that
// straddle two pieces, read as a whole.
TEST(WineRegistryFile, LinesLongerThanAReadAndAcrossReads) {
  TestPrefix prefix;
  const std::string longText(700000, 'x');
  std::vector<testing::RegistryEntry> entries = {
      {"Software\\Wow6432Node\\Velmora\\Long", "Text", longText}};
  for (int i = 0; i < 5000; ++i)
    entries.push_back({"Software\\Wow6432Node\\Velmora\\P" + std::to_string(i), "ExePath",
                       "C:\\" + std::to_string(i) + "\\"});
  prefix.WriteSystemReg(entries);
  const fs::path path = prefix.Path() / "system.reg";
  ASSERT_GT(fs::file_size(path), 3u * 256 * 1024);
  WineRegistryFile file(path.string());
  auto key = file.OpenKey("Software\\Velmora\\Long", RegistryView::Bits32);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ReadString("Text"), longText);
  for (int i = 0; i < 5000; i += 7)
    EXPECT_EQ(ExePath(file, "P" + std::to_string(i)), "C:\\" + std::to_string(i) + "\\") << i;
}

}  // namespace
}  // namespace xxj
