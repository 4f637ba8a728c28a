#pragma once
// A machine that passes everything to another one and keeps every trace
// line it is sent, however many: a trace viewer's socket queue holds only a
// few lines, and an import sends hundreds.

#include <string>
#include <vector>

#include "platform/Machine.h"
#include "support/base/TextEncoding.h"

namespace xxj::testing {

class TraceRecordingMachine : public MachineWrapper {
 public:
  using MachineWrapper::MachineWrapper;

  std::vector<std::string> lines;  // GBK, in the order sent

  bool SendTrace(const std::u16string& text) override {
    lines.push_back(GbkFromUtf16(text));
    return true;
  }
  bool TraceViewerPresent() override { return true; }
};

}  // namespace xxj::testing
