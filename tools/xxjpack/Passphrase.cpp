/*
 * Binds two command-line options to a PassphraseSource, then reads a passphrase from whichever
 * source it names. ReadPassphrase tries them in a fixed order: descriptor, environment variable,
 * hidden terminal input, then a plain line from standard input.
 */
#include "Passphrase.h"

#include <iostream>

#include "platform/Terminal.h"

namespace xxj::xxjpack {

void AddPassphraseOptions(CLI::App& command, PassphraseSource& source) {
  command
      .add_option("--passphrase-fd", source.descriptor,
                  "read the secret key's passphrase from the first line of\n"
                  "this open file descriptor (e.g. 3 with 3<FILE)")
      ->type_name("FD");
  command
      .add_option("--passphrase-env", source.environment,
                  "read the secret key's passphrase from this environment\n"
                  "variable (its name, not the passphrase)")
      ->type_name("NAME");
}

std::optional<std::string> ReadPassphrase(const PassphraseSource& source,
                                          const std::string& prompt) {
  // A descriptor given wins over a variable given at the same time.
  if (source.descriptor >= 0) return ReadDescriptorLine(source.descriptor);
  if (!source.environment.empty()) return EnvironmentValue(source.environment);
  if (StandardInputIsTerminal()) return ReadHiddenLine(prompt);
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  // Drops a trailing carriage return left by CRLF input.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace xxj::xxjpack
