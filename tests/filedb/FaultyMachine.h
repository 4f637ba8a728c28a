#pragma once
// A machine that passes everything to another one but can refuse write access
// to files and make writes fail after a number of bytes, as a full disk does.

#include <algorithm>
#include <memory>

#include "platform/Machine.h"

namespace xxj::testing {

class FaultyMachine : public MachineWrapper {
 public:
  using MachineWrapper::MachineWrapper;

  bool refuseWriteAccess = false;
  // Bytes that may still be written through files opened from now on; -1 = no limit.
  int64_t writeBudget = -1;

  std::unique_ptr<FileHandle> OpenFile(const std::string& path, FileAccess access, uint32_t share,
                                       FileDisposition disposition,
                                       std::string* error = nullptr) override {
    if (refuseWriteAccess && access != FileAccess::Read) {
      if (error) *error = "Access denied";
      return nullptr;
    }
    auto file = MachineWrapper::OpenFile(path, access, share, disposition, error);
    return file ? std::make_unique<Handle>(std::move(file), writeBudget) : nullptr;
  }

 private:
  class Handle : public FileHandleWrapper {
   public:
    Handle(std::unique_ptr<FileHandle> inner, int64_t budget)
        : FileHandleWrapper(std::move(inner)), budget_(budget) {}
    int64_t Write(const void* b, int64_t n) override {
      if (budget_ >= 0) {
        n = std::min(n, budget_);
        if (n == 0) return -1;
        budget_ -= n;
      }
      return FileHandleWrapper::Write(b, n);
    }

   private:
    int64_t budget_;
  };
};

}  // namespace xxj::testing
