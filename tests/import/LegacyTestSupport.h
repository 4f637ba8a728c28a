#pragma once
// Packages and installations for tests of the legacy engine.

#include <cstdint>
#include <string>

namespace xxj {
class Machine;
}

namespace xxj::testing {

// Writes an information-price package at windowsPath whose price entry
// "TXXJ" holds the rows of csv (header row: TXXJ column names, or
// "NAME:type" for others; an empty cell is NULL).
void WritePricePackage(Machine& machine, const std::string& windowsPath, const std::string& csv,
                       int32_t libraryId, int32_t startDay, int32_t endDay);

}  // namespace xxj::testing
