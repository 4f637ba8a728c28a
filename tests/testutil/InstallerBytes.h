#pragma once

#include <string>
#include <vector>

namespace xxj::testing {

// The bytes xxjpack installer makes of a stub, its packages and an INI text
// that ends in a line break, worked out apart from the writer: the packages'
// digest section, the section of their file names (GBK, one per package), the one comment line of spaces (or none) that makes the
// length a multiple of 8, the INI text's own digest, and the trailer.
std::string ExpectedInstallerBytes(const std::string& stub, const std::vector<std::string>& packages,
                                   const std::vector<std::string>& fileNames,
                                   const std::string& iniText);

// Where two byte strings first differ, or "none": a readable failure for
// installers of megabytes, whose full diff would take gtest minutes.
std::string FirstDifference(const std::string& actual, const std::string& expected);

}  // namespace xxj::testing
