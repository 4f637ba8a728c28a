#pragma once
// A machine that passes everything to another one but can refuse write access
// to files and make writes fail after a number of bytes, as a full disk does.

#include <memory>

#include "platform/Machine.h"
#include "testutil/BudgetedFile.h"

namespace xxj::testing {

class FaultyMachine : public MachineWrapper {
 public:
  using MachineWrapper::MachineWrapper;

  bool refuseWriteAccess = false;
  // Bytes that may still be written, over all files; -1 = no limit.
  int64_t writeBudget = -1;

  std::unique_ptr<FileHandle> OpenFile(const std::string& path, FileAccess access, uint32_t share,
                                       FileDisposition disposition,
                                       std::string* error = nullptr) override {
    if (refuseWriteAccess && access != FileAccess::Read) {
      if (error) *error = "Access denied";
      return nullptr;
    }
    auto file = MachineWrapper::OpenFile(path, access, share, disposition, error);
    return file ? std::make_unique<BudgetedFile>(std::move(file), writeBudget) : nullptr;
  }
};

}  // namespace xxj::testing
