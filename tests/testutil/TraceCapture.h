#pragma once
// Trace lines for one test: while it lives, the current machine is wrapped in
// one that records every trace line sent, however many, instead of handing
// them to a viewer's socket, whose queue holds only a few. Create it after
// the test's TestPrefix.

#include <string>
#include <vector>

#include "platform/Machine.h"
#include "testutil/TraceRecordingMachine.h"

namespace xxj::testing {

class TraceCapture {
 public:
  TraceCapture() = default;
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // The lines sent since the last call, oldest first, as GBK text.
  std::vector<std::string> Lines();

 private:
  TraceRecordingMachine machine_{CurrentMachine()};
  ScopedMachine scope_{machine_};
};

}  // namespace xxj::testing
