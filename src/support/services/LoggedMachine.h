#pragma once
// A machine whose trace lines are also kept in the run's log file. The log
// travels with the machine the run is handed, so every unit that traces
// through it writes there without knowing of the log.

#include <string>

#include "platform/Machine.h"
#include "support/services/TraceLog.h"

namespace xxj {

class LoggedMachine : public MachineWrapper {
 public:
  // Creates the log (a Windows path on target) or raises EFCreateError
  // naming it, as TraceLog does.
  LoggedMachine(Machine& target, const std::string& logPath);

  // The line goes to the log whether or not a viewer takes it, with the
  // password of any connection string in it masked.
  bool SendTrace(const std::u16string& text) override;

 private:
  TraceLog log_;
};

}  // namespace xxj
