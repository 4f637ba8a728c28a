#include "ui/DesktopFrontEnd.h"

#include <iostream>
#include <memory>

#include "platform/DesktopSession.h"
#include "platform/LibraryImage.h"
#include "support/base/TextEncoding.h"
#include "ui/posix/QtModuleImage.h"
#include "ui/qt/QtModuleEntry.h"

namespace xxj {
namespace {

// Says on the terminal why the windows cannot be shown; the run goes on
// there.
void SayWindowsUnavailable(const std::string& reason) {
  std::cerr << "xxjinstall: "
            << Utf8FromGbk(Gbk("无法加载窗口界面（") + reason + Gbk("），改用终端界面")) << "\n";
}

// The module's entry point of that name, or nullptr, having said why.
template <typename Entry>
Entry* EntryPoint(DynamicLibrary& module, const std::string& name) {
  auto* entry = reinterpret_cast<Entry*>(module.Symbol(name));
  if (entry == nullptr) SayWindowsUnavailable("xxjqt: " + name);
  return entry;
}

}  // namespace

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
  // Qt comes with the windows only: a run on the terminal never maps it. A
  // machine without the Qt libraries still runs the installer there.
  std::string error;
  const std::unique_ptr<DynamicLibrary> module = LoadLibraryImage(QtModuleImage(), "xxjqt", &error);
  if (!module) {
    SayWindowsUnavailable(error);
    return std::nullopt;
  }
  if (request.undo) {
    auto* undo = EntryPoint<decltype(XxjRunQtUndo)>(*module, "XxjRunQtUndo");
    if (undo == nullptr) return std::nullopt;
    return undo(machine, argc, argv, request.undoRun.c_str(), request.force);
  }
  auto* install = EntryPoint<decltype(XxjRunQtInstaller)>(*module, "XxjRunQtInstaller");
  if (install == nullptr) return std::nullopt;
  return install(machine, argc, argv);
}

}  // namespace xxj
