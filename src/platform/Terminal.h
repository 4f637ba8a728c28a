#pragma once
// The terminal the program's standard output goes to, if any.

#include <optional>
#include <ostream>
#include <string>

namespace xxj {

// Where the console front end writes its text, given as UTF-8: standard
// output as it is on Linux; on Windows a console gets the text as UTF-16 (the
// console's own characters, whatever its code page), and output redirected
// to a file or a pipe gets the UTF-8 bytes unchanged, lines ended by LF, as
// on Linux.
std::ostream& TerminalOutput();
// The same for standard error, where the tools write their problems.
std::ostream& TerminalErrorOutput();

// True when standard output is a terminal.
bool StandardOutputIsTerminal();
// Its width in columns; 80 when it does not say.
int TerminalColumns();

// True when standard input is a terminal, where a person types.
bool StandardInputIsTerminal();
// A line typed at the terminal without showing it (a passphrase), after
// prompt on standard error; none when standard input is no terminal or
// ends first.
std::optional<std::string> ReadHiddenLine(const std::string& prompt);
// The first line of an open file descriptor, without its line break, read
// a byte at a time so nothing after it is taken; none when the descriptor
// is not open or gives nothing.
std::optional<std::string> ReadDescriptorLine(int descriptor);
// The value of an environment variable (UTF-8); none when it is not set.
std::optional<std::string> EnvironmentValue(const std::string& name);

}  // namespace xxj
