#pragma once
// Trace lines for one test: a machine that wraps the test's machine and
// records every trace line sent, however many, instead of handing them to a
// viewer's socket, whose queue holds only a few. Give the code under test
// GetMachine() instead of the wrapped machine.

#include <string>
#include <vector>

#include "platform/Machine.h"
#include "testutil/TraceRecordingMachine.h"

namespace xxj::testing {

class TraceCapture {
 public:
  explicit TraceCapture(Machine& target) : machine_(target) {}
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // The lines sent since the last call, oldest first, as GBK text.
  std::vector<std::string> Lines();
  Machine& GetMachine() { return machine_; }

 private:
  TraceRecordingMachine machine_;
};

}  // namespace xxj::testing
