/*
 * Works out an installer's expected bytes: the stub, each package behind its 4-byte length, then
 * the INI text with its added sections, padding and digest line behind its length, and last the
 * package count and stub size. FirstDifference reports the first differing offset.
 */
#include "testutil/InstallerBytes.h"

#include <algorithm>
#include <cstdint>

#include "support/base/Sha256.h"

namespace xxj::testing {

namespace {

// The value's four bytes in host byte order.
std::string Word(uint32_t w) {
  return std::string(reinterpret_cast<const char*>(&w), 4);
}

}  // namespace

std::string ExpectedInstallerBytes(const std::string& stub, const std::vector<std::string>& packages,
                                   const std::vector<std::string>& fileNames,
                                   const std::string& iniText) {
  // A single CRLF anywhere in the INI text makes every added line end in CRLF.
  const std::string lineBreak = iniText.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::string records;
  std::string digests = "[PackageSHA256]" + lineBreak;
  for (size_t i = 0; i < packages.size(); ++i) {
    records += Word(static_cast<uint32_t>(packages[i].size())) + packages[i];
    digests += "Package" + std::to_string(i + 1) + "=" + Sha256::HexOf(packages[i]) + lineBreak;
  }
  std::string names = "[PackageFile]" + lineBreak;
  for (size_t i = 0; i < fileNames.size(); ++i)
    names += "Package" + std::to_string(i + 1) + "=" + fileNames[i] + lineBreak;
  std::string expected;
  // Tries no padding, then a comment of 0 to 7 spaces, stopping once the length is a multiple of
  // 8. With "\n" the comment adds 2 to 9 bytes; together with none, every remainder mod 8 is
  // covered.
  for (int spaces = -1; spaces < 8 && (expected.empty() || expected.size() % 8 != 0); ++spaces) {
    const std::string padding = spaces < 0 ? "" : ";" + std::string(spaces, ' ') + lineBreak;
    const std::string digested = iniText + names + digests + padding;
    // The INI digest covers the padding, but not its own line.
    const std::string text = digested + "IniSHA256=" + Sha256::HexOf(digested) + lineBreak;
    expected = stub + records + Word(static_cast<uint32_t>(text.size())) + text +
               Word(static_cast<uint32_t>(packages.size())) +
               Word(static_cast<uint32_t>(stub.size()));
  }
  return expected;
}

std::string FirstDifference(const std::string& actual, const std::string& expected) {
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (a == actual.end() && e == expected.end()) return "none";
  return "at byte " + std::to_string(a - actual.begin()) + " of " +
         std::to_string(actual.size()) + " (expected " + std::to_string(expected.size()) +
         " bytes)";
}

}  // namespace xxj::testing
