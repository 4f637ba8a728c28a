#pragma once
// The Qt front end's entry points as the installer finds them by name in
// the module it loads to show its windows (C names; see QtInstaller.h for
// what they do).

namespace xxj {
class Machine;
}  // namespace xxj

extern "C" {

int XxjRunQtInstaller(xxj::Machine& machine, int& argc, char** argv);
// run: the kept run to undo, empty for the last one.
int XxjRunQtUndo(xxj::Machine& machine, int& argc, char** argv, const char* run, bool force);

}  // extern "C"
