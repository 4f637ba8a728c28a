/*
 * Gives the address at which the running executable's image is loaded.
 */
#include "platform/ProgramImage.h"

#include "platform/win32/WindowsApi.h"

namespace xxj {

uintptr_t ProgramImageAddress() {
  return reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
}

}  // namespace xxj
