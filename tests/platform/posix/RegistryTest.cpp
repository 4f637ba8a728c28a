/*
 * Covers two ways of reading a Wine registry. ParseWineRegistryKey takes the whole text of a
 * registry file, a key path and a view, and returns that key or nullptr. The cases check the
 * header, the 32-bit view of a win64 file, value escapes and value forms, and that text made by
 * WineRegistryFileText reads back unchanged. Machine::OpenRegistryKey reaches the same keys
 * through a TestPrefix, reading system.reg for LocalMachine and user.reg for CurrentUser.
 */
#include "platform/WineRegistryWriter.h"
#include "platform/posix/WineRegistry.h"

#include <gtest/gtest.h>

#include "support/base/TextEncoding.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

using testing::RegistryEntry;
using testing::TestPrefix;

// Excerpts of registry files that the prefix itself wrote (64-bit prefix, the
// keys added by a 32-bit program).
const char kSystemReg[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\Machine\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\Wow6432Node\\\\SampleCo\\\\Tool] 1796951969\n"
    "#time=1dd890dab8b9afe\n"
    "\"Version\"=\"2.0\"\n"
    "\n"
    "[Software\\\\Wow6432Node\\\\SampleCo\\\\Tool\\\\2.0] 1796951970\n"
    "#time=1dd890dabcb8dbc\n"
    "\"Count\"=dword:0000002a\n"
    "\"InstallDir\"=\"C:\\\\\\x5de5\\x5177\\\\Bin\\\\\"\n"
    "\"Note\"=\"a\\\"quote\\\" and \\\\back\\\\slash \\x4ef7A1\"\n";

// The user hive, which the CurrentUser test below writes out as user.reg before opening its Shell
// Folders key.
const char kUserReg[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] "
    "1796951923\n"
    "#time=1dd890d9045a604\n"
    "\"AppData\"=\"C:\\\\users\\\\root\\\\AppData\\\\Roaming\"\n"
    "\"Personal\"=\"C:\\\\users\\\\root\\\\Documents\"\n";

// On a win64 file the Bits32 view looks up Software\X under Software\Wow6432Node\X. Leading and
// trailing backslashes and letter case in the asked path are ignored, and so is the case of value
// names: "installdir" and "COUNT" still match.
TEST(WineRegistry, ReadsTheThirtyTwoBitViewOfAWin64File) {
  auto key =
      ParseWineRegistryKey(kSystemReg, "\\SOFTWARE\\SampleCo\\Tool\\2.0\\", RegistryView::Bits32);
  ASSERT_NE(key, nullptr);
  // The hex escapes in the file decode to characters, and ReadString returns them as GBK bytes, so
  // the expected text goes through Gbk.
  EXPECT_EQ(key->ReadString("installdir"), Gbk("C:\\工具\\Bin\\"));
  EXPECT_EQ(key->ReadString("Note"), Gbk("a\"quote\" and \\back\\slash 价A1"));
  EXPECT_TRUE(key->HasValue("COUNT"));
  // A dword value exists for HasValue, but ReadString gives "" for anything that is not a string.
  EXPECT_EQ(key->ReadString("Count"), "");  // not text
  EXPECT_EQ(key->ReadString("Missing"), "");
  EXPECT_FALSE(key->HasValue("Missing"));
  // Names come back with their spelling from the file, not the spelling used in the lookup.
  EXPECT_EQ(key->ValueNames(), (std::vector<std::string>{"Count", "InstallDir", "Note"}));

  // A parent that has no line of its own still lists its subkeys.
  auto parent = ParseWineRegistryKey(kSystemReg, "Software\\SampleCo", RegistryView::Bits32);
  // Software\SampleCo has no [..] line of its own; it exists only because it is a leading part of
  // Tool's path.
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->SubKeyNames(), (std::vector<std::string>{"Tool"}));
  EXPECT_TRUE(parent->ValueNames().empty());

  // The Native view does no redirection, so this path names a key that is not in the file.
  EXPECT_EQ(ParseWineRegistryKey(kSystemReg, "Software\\SampleCo", RegistryView::Native), nullptr);
  // The redirected key is still reachable natively by its full Wow6432Node path, in any letter
  // case.
  auto native = ParseWineRegistryKey(kSystemReg, "software\\wow6432node\\sampleco\\tool",
                                     RegistryView::Native);
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->ReadString("Version"), "2.0");
  EXPECT_EQ(native->SubKeyNames(), (std::vector<std::string>{"2.0"}));
  // A subkey that is not in the file gives nullptr, not an empty key.
  EXPECT_EQ(ParseWineRegistryKey(kSystemReg, "Software\\SampleCo\\Tool\\3.0", RegistryView::Bits32),
            nullptr);
}

// CRLF endings throughout. The cases check these forms: an octal escape \101 is 'A'; str(2) reads
// as text but str(7) and hex: read as ""; a hex: list goes on after a trailing backslash; @ is the
// value named ""; spaces around '=' are allowed; a value with no closing quote is dropped; a key
// line without ']' ends the current key.
TEST(WineRegistry, DecodesEscapesRawUtf8AndValueForms) {
  const std::string text =
      "WINE REGISTRY Version 2\r\n"
      "#arch=win32\r\n"
      "[Software\\\\Esc] 1\r\n"
      "\"Hex4\"=\"\\x4ef7a\"\r\n"  // four digits, then an ASCII letter
      "\"Octal\"=\"\\101\\tB\"\r\n"
      "\"Raw\"=\"\xE4\xBB\xB7\"\r\n"  // the prefix reads raw bytes as UTF-8
      "\"Expand\"=str(2):\"%ProgramFiles%\\\\x\"\r\n"
      "\"Multi\"=str(7):\"one\\0two\\0\"\r\n"
      "\"Bin\"=hex:01,02,\\\r\n"
      "  03,04\r\n"
      "@=\"default\"\r\n"
      "\"Spaced\" = \"v\"\r\n"
      "\"Broken=\"\r\n"
      "[Software\\\\Escape] 1\r\n"  // a longer name is another key
      "\"Hex4\"=\"wrong key\"\r\n"
      "[software\\\\\\x5de5\\x5177\\\\Sub] 1\r\n"
      "[Software\\\\Broken\r\n"
      "\"After\"=\"still in Esc? no\"\r\n";
  // The file says #arch=win32, so the Bits32 view reads Software\Esc directly.
  auto key = ParseWineRegistryKey(text, "Software\\Esc", RegistryView::Bits32);
  ASSERT_NE(key, nullptr);
  const struct {
    const char* name;
    const char* utf8;
  } cases[] = {
      {"Hex4", "价a"}, {"Octal", "A\tB"}, {"Raw", "价"},   {"Expand", "%ProgramFiles%\\x"},
      {"Multi", ""},   {"", "default"},   {"Spaced", "v"}, {"Bin", ""},
  };
  // ReadString returns GBK, so each UTF-8 expectation is converted before comparing.
  for (const auto& c : cases) EXPECT_EQ(key->ReadString(c.name), Gbk(c.utf8)) << c.name;
  EXPECT_TRUE(key->HasValue("Bin"));
  // "Broken=" lacks its closing quote, so no value is made from it.
  EXPECT_FALSE(key->HasValue("Broken"));
  EXPECT_FALSE(key->HasValue("After"));  // the malformed key line ended Esc's values
  // A GBK path matches a key name that the file spells with hex escapes and in another letter
  // case.
  auto tool = ParseWineRegistryKey(text, Gbk("SOFTWARE\\工具"), RegistryView::Native);
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->SubKeyNames(), (std::vector<std::string>{"Sub"}));
  auto software = ParseWineRegistryKey(text, "Software", RegistryView::Native);
  ASSERT_NE(software, nullptr);
  // "[Software\\Broken" never closes its bracket, so it adds no subkey to Software.
  EXPECT_EQ(software->SubKeyNames(),
            (std::vector<std::string>{"Esc", "Escape", Gbk("工具")}));  // not the malformed one
}

// What the writer escapes reads back as it was, also where a digit follows
// an escape and could be taken as part of it.
TEST(WineRegistry, WrittenValuesReadBackUnchanged) {
  // Each value puts a character that could continue an escape (an octal digit, 'x', a hex digit)
  // right after a character the writer must escape. Quotes, backslashes and newlines are also
  // covered.
  const std::vector<std::string> values = {
      std::string("\x01") + "7", std::string("\x01") + "x", "价9", "价a", "a\"b\\c", "line\nbreak"};
  std::vector<WineRegistryValue> written;
  for (size_t i = 0; i < values.size(); ++i)
    written.push_back({"Software\\Esc", "v" + std::to_string(i), values[i]});
  // Written as a win32 machine hive; the Native view below therefore reads Software\Esc without
  // redirection.
  const std::string text = WineRegistryFileText(written, "win32", kMachineHiveComment);
  auto key = ParseWineRegistryKey(text, "Software\\Esc", RegistryView::Native);
  ASSERT_NE(key, nullptr);
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(key->ReadString("v" + std::to_string(i)), Gbk(values[i])) << i;
}

// The text must start with the Wine header: empty text and a REGEDIT4 export both give nullptr.
TEST(WineRegistry, RejectsFilesWithoutTheHeader) {
  EXPECT_EQ(ParseWineRegistryKey("", "", RegistryView::Native), nullptr);
  EXPECT_EQ(
      ParseWineRegistryKey("REGEDIT4\n[Software\\\\A]\n", "Software\\A", RegistryView::Native),
      nullptr);
  // With the header alone, the empty path opens the root key.
  EXPECT_NE(ParseWineRegistryKey("WINE REGISTRY Version 2\n", "", RegistryView::Native), nullptr);
}

// The prefix holds both a Wow6432Node copy and a native copy of the same product key, with
// different ExePath values. This shows which copy each view reaches.
TEST(MachineRegistry, OpensHostKeysThroughTheTestPrefix) {
  TestPrefix prefix;
  prefix.WriteSystemReg({
      {"Software\\Wow6432Node\\Velmora\\ZKPM2016_SZ", "ExePath", "C:\\Velmora\\深圳\\"},
      {"Software\\Wow6432Node\\Velmora\\ZKPM2016_SZ", "CurVer", "2016", false},
      {"Software\\Velmora\\ZKPM2016_SZ", "ExePath", "C:\\native64\\"},
      {"System\\CurrentControlSet\\Control", "Name", "same"},
  });
  Machine& machine = prefix.GetMachine();
  auto key = machine.OpenRegistryKey(RegistryHive::LocalMachine,
                                     "\\SOFTWARE\\Velmora\\ZKPM2016_SZ\\", RegistryView::Bits32);
  ASSERT_NE(key, nullptr);
  // The Bits32 view gets the Wow6432Node copy, in GBK.
  EXPECT_EQ(key->ReadString("ExePath"), Gbk("C:\\Velmora\\深圳\\"));
  EXPECT_EQ(key->ReadString("CurVer"), "2016");
  auto native = machine.OpenRegistryKey(RegistryHive::LocalMachine,
                                        "Software\\Velmora\\ZKPM2016_SZ", RegistryView::Native);
  ASSERT_NE(native, nullptr);
  // The Native view gets the copy at Software\Velmora.
  EXPECT_EQ(native->ReadString("ExePath"), "C:\\native64\\");
  // Keys outside Software are not redirected, so both views open the same key.
  for (const RegistryView view : {RegistryView::Native, RegistryView::Bits32}) {
    auto outside = machine.OpenRegistryKey(RegistryHive::LocalMachine,
                                           "System\\CurrentControlSet\\Control", view);
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->ReadString("Name"), "same");
  }

  // A 32-bit prefix has no redirection: its Software is the program's own.
  prefix.WriteSystemReg({{"Software\\Velmora\\ZKPM2016_SZ", "ExePath", "C:\\win32\\"}}, "win32");
  // The same machine sees the rewritten system.reg. Its win32 arch sends Bits32 straight to
  // Software.
  auto win32 = machine.OpenRegistryKey(RegistryHive::LocalMachine,
                                       "\\SOFTWARE\\Velmora\\ZKPM2016_SZ\\", RegistryView::Bits32);
  ASSERT_NE(win32, nullptr);
  EXPECT_EQ(win32->ReadString("ExePath"), "C:\\win32\\");
}

// user.reg is written raw, from the excerpt above, rather than through WriteSystemReg.
TEST(MachineRegistry, CurrentUserShellFoldersInEveryView) {
  TestPrefix prefix;
  std::FILE* file = std::fopen((prefix.Path() / "user.reg").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs(kUserReg, file);
  std::fclose(file);
  // The CurrentUser Shell Folders key reads the same in both views.
  for (const RegistryView view : {RegistryView::Native, RegistryView::Bits32}) {
    auto key = prefix.GetMachine().OpenRegistryKey(
        RegistryHive::CurrentUser,
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", view);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ReadString("Personal"), "C:\\users\\root\\Documents");
  }
  // This prefix has only user.reg, so every LocalMachine key, even Software, gives nullptr.
  EXPECT_EQ(prefix.GetMachine().OpenRegistryKey(RegistryHive::LocalMachine, "Software",
                                                RegistryView::Native),
            nullptr);  // no system.reg
}

}  // namespace
}  // namespace xxj
