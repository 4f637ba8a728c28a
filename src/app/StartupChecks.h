#pragma once
// The program entry's checks, before a run touches anything. Each one that
// stops the program shows its own box first: a machine that holds no
// installations, another installer run on the same machine, a checked host
// edition that runs.

#include <memory>
#include <utility>

#include "platform/Machine.h"

namespace xxj {

class UserInterface;

// The claim on the machine that the run holds to its end; nullptr when the
// program must end now, after the box that says why (shown through ui).
std::unique_ptr<RunLock> ClaimMachineForRun(Machine& machine, UserInterface* ui);

}  // namespace xxj
