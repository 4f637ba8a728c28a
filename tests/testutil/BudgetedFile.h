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
      count = std::min(count, budget_);
      if (count == 0) return -1;
      budget_ -= count;
    }
    return FileHandleWrapper::Write(buffer, count);
  }

 private:
  int64_t& budget_;
};

}  // namespace xxj::testing
