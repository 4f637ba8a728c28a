/*
 * Gives the Qt runs C names the loader finds by symbol; each only forwards its arguments.
 */
#include "ui/qt/QtModuleEntry.h"

#include "ui/qt/QtInstaller.h"

extern "C" {

int XxjRunQtInstaller(xxj::Machine& machine, int& argc, char** argv) {
  return xxj::RunQtInstaller(machine, argc, argv);
}

int XxjRunQtUndo(xxj::Machine& machine, int& argc, char** argv, const char* run, bool force) {
  return xxj::RunQtUndo(machine, argc, argv, run, force);
}

}  // extern "C"
