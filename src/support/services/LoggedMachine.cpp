/*
 * Wraps a machine so each trace line, with passwords masked, is written to the log before the
 * unmasked line goes to the target.
 */
#include "support/services/LoggedMachine.h"

#include "support/base/TextRoutines.h"

namespace xxj {

LoggedMachine::LoggedMachine(Machine& target, const std::string& logPath)
    : MachineWrapper(target), log_(target, logPath) {}

bool LoggedMachine::SendTrace(const std::u16string& text) {
  log_.Write(WithoutPasswords(text));
  return Target().SendTrace(text);
}

}  // namespace xxj
