/*
 * Builds the production machine: a Wine machine on the default prefix.
 */
#include "platform/Machine.h"

#include "platform/WineMachine.h"

namespace xxj {

std::unique_ptr<Machine> NewDefaultMachine() {
  return NewWineMachine(DefaultWinePrefix());
}

}  // namespace xxj
