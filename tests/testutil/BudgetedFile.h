#pragma once
// A file whose writes draw on a byte budget shared with its machine and fail
// once it is spent, as writes to a disk that fills up do.

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/Machine.h"

namespace xxj::testing {

class BudgetedFile : public FileHandleWrapper {
 public:
  // budget: bytes that may still be written, -1 for no limit; it must
  // outlive the file.
  BudgetedFile(std::unique_ptr<FileHandle> inner, int64_t& budget)
      : FileHandleWrapper(std::move(inner)), budget_(budget) {}

  int64_t Write(const void* buffer, int64_t count) override {
    if (budget_ >= 0) {
      // A write cut short by the budget found the disk full, as the OS's
      // does when it writes what fits.
      if (count > budget_) full_ = true;
      count = std::min(count, budget_);
      if (count == 0) return -1;
      budget_ -= count;
    }
    return FileHandleWrapper::Write(buffer, count);
  }
  // A spent budget gives the reason a full disk gives.
  std::string LastError() const override {
    return full_ ? DiskFullReason() : FileHandleWrapper::LastError();
  }

 private:
  int64_t& budget_;
  bool full_ = false;
};

// A machine whose files draw on one budget, as on a disk that fills up.
class BudgetedMachine : public MachineWrapper {
 public:
  // budget: as for BudgetedFile; it must outlive the machine's files.
  BudgetedMachine(Machine& target, int64_t& budget) : MachineWrapper(target), budget_(budget) {}
  std::unique_ptr<FileHandle> OpenFile(const std::string& path, FileAccess access, uint32_t share,
                                       FileDisposition disposition,
                                       std::string* error = nullptr) override {
    auto file = MachineWrapper::OpenFile(path, access, share, disposition, error);
    return file ? std::make_unique<BudgetedFile>(std::move(file), budget_) : nullptr;
  }

 private:
  int64_t& budget_;
};

}  // namespace xxj::testing
