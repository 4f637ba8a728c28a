#pragma once
// Where a protected secret key's passphrase comes from: never the command
// line, where other users of the machine and the shell's history see it.

#include <optional>
#include <string>

#include "ui/commandline/CommandLine.h"

namespace xxj::xxjpack {

struct PassphraseSource {
  int descriptor = -1;      // --passphrase-fd: its first line
  std::string environment;  // --passphrase-env: the variable that holds it
};

void AddPassphraseOptions(CLI::App& command, PassphraseSource& source);

// From the descriptor, else the variable, else typed at the terminal after
// prompt without being shown, else the first line of standard input; none
// when the source given has nothing.
std::optional<std::string> ReadPassphrase(const PassphraseSource& source,
                                          const std::string& prompt);

}  // namespace xxj::xxjpack
