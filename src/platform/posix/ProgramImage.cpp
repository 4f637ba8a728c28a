#include "platform/ProgramImage.h"

// Set by the linker; weak, so a link without it gives 0.
extern "C" __attribute__((weak)) char __executable_start;

namespace xxj {

uintptr_t ProgramImageAddress() {
  return reinterpret_cast<uintptr_t>(&__executable_start);
}

}  // namespace xxj
