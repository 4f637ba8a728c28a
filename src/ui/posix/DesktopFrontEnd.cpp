#include "ui/DesktopFrontEnd.h"

#include <iostream>

#include "platform/DesktopSession.h"
#include "support/base/TextEncoding.h"
#include "ui/qt/QtInstaller.h"

namespace xxj {

std::optional<int> RunOnDesktop(Machine& machine, int& argc, char** argv,
                                const DesktopRequest& request) {
  if (!DesktopAvailable()) return std::nullopt;
  // A desktop that does not answer would make Qt end the program: the
  // terminal serves instead, and says why.
  const std::string unreachable = DesktopUnreachableReason();
  if (!unreachable.empty()) {
    std::cerr << "xxjinstall: " << Utf8FromGbk(unreachable) << "\n";
    return std::nullopt;
  }
  return request.undo ? RunQtUndo(machine, argc, argv, request.undoRun, request.force)
                      : RunQtInstaller(machine, argc, argv);
}

}  // namespace xxj
