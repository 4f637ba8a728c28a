#pragma once
// The installer's windowed front end, where the build has one and a desktop
// is there to show its windows.

#include <optional>
#include <string>

namespace xxj {

class Machine;

// What the windowed run does: the import, or the undo of a kept run.
struct DesktopRequest {
  bool undo = false;
  std::string undoRun;  // empty: the last run
  bool force = false;
};

// Runs the whole program in windows and returns its exit status; nullopt,
// having done nothing, when there is no desktop or no windowed front end, so
// the run goes to the console. argc and argv are the program's; main has
// already refused any option it does not know.
std::optional<int> RunOnDesktop(Machine& machine, int& argc, char** argv,
                                const DesktopRequest& request);

}  // namespace xxj
