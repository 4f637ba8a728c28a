#pragma once
// Registry files of a Wine prefix written in the prefix's own text format,
// for tools and tests that make a prefix: header, #arch, key lines with time
// stamps, names and values escaped as the prefix escapes them.

#include <string>
#include <vector>

namespace xxj {

// One registry value, all UTF-8: key "Software\Velmora\ZKPM2016_SZ" (no
// leading "\"), value name ("" is the default value) and its text. With raw
// set, value is written as is (e.g. "dword:0000002a").
struct WineRegistryValue {
  std::string key;
  std::string name;
  std::string value;
  bool raw = false;
};

// The text of a registry file; values of one key must be adjacent. arch is
// "win64" or "win32"; rootComment names the hive as the header comment does
// ("REGISTRY\\Machine").
std::string WineRegistryFileText(const std::vector<WineRegistryValue>& values,
                                 const std::string& arch, const std::string& rootComment);

// rootComment of the machine hive (system.reg) and of a user hive (user.reg).
constexpr const char* kMachineHiveComment = "REGISTRY\\\\Machine";
constexpr const char* kUserHiveComment = "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000";

}  // namespace xxj
