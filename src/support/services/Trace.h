#pragma once
// The diagnostic trace: one line at a time to the external trace viewer, when
// one is open, and to the run's log file, when the machine keeps one
// (LoggedMachine). No levels; lines sent while neither listens are lost.

#include <string_view>

namespace xxj {

class Machine;

// Sends the line (UTF-16) through the machine, waiting until the viewer has
// taken it. Nothing happens for an empty line.
void TraceLine(Machine& machine, std::u16string_view text);
// The same for system (GBK) text, converted here at the boundary.
void TraceLine(Machine& machine, std::string_view gbkText);

}  // namespace xxj
