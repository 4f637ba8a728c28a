// xxjinstall: the installer. It carries its packages after its own image and
// writes their prices into every installation of the host application on
// the machine (the Wine prefix in $WINEPREFIX, else ~/.wine).

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ImportRun.h"
#include "app/StartupChecks.h"
#include "app/UFrmMain.h"
#include "platform/DesktopSession.h"
#include "platform/Machine.h"
#include "platform/Terminal.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/TraceLog.h"
#include "support/services/UserInterface.h"
#include "ui/console/ConsoleUserInterface.h"
#include "ui/qt/QtInstaller.h"

namespace {

constexpr const char* kUsage =
    "usage: xxjinstall [--console] [--yes] [--log FILE] [--help]\n"
    "\n"
    "Imports the information prices this installer carries into every\n"
    "installation of the pricing software in the Wine prefix $WINEPREFIX\n"
    "(else ~/.wine). The software must not be running.\n"
    "\n"
    "  --console  use the terminal even when a desktop is available\n"
    "  --yes      unattended: import every listed package and take the default\n"
    "             answer of every message; the exit status then tells the outcome:\n"
    "             0 every library meant to take prices took them, 1 a package\n"
    "             or a library was not imported (the report names it and why),\n"
    "             2 the installer could not start or its packages are damaged\n"
    "  --log FILE write every trace line of the run to FILE (UTF-8), each\n"
    "             after its time stamp (UTC)\n"
    "  --help     this text\n";

// Exit statuses of an unattended run; an attended one always ends with 0.
constexpr int kAllImported = 0;
constexpr int kImportFailed = 1;
constexpr int kCouldNotRun = 2;

struct Options {
  bool console = false;
  bool unattended = false;
  std::string log;  // a Unix path; empty for none
};

int UnattendedStatus(const xxj::RunOutcome& outcome) {
  using End = xxj::RunOutcome::End;
  if (outcome.end == End::Failed || outcome.contentsFailed) return kCouldNotRun;
  if (outcome.end == End::Completed &&
      (outcome.importedCount < outcome.tickedCount || outcome.notWrittenCount > 0))
    return kImportFailed;
  return kAllImported;
}

// The run with the console front end.
int RunOnConsole(const Options& options) {
  xxj::ConsoleUserInterface ui(
      std::cin, std::cout,
      {xxj::StandardOutputIsTerminal(), xxj::TerminalColumns(), options.unattended});
  const xxj::ScopedUserInterface uiScope(ui);
  xxj::Machine& machine = xxj::CurrentMachine();
  const std::unique_ptr<xxj::RunLock> claim = xxj::ClaimMachineForRun(machine);
  if (!claim) return options.unattended ? kCouldNotRun : 0;
  xxj::Tfrmmain window;
  xxj::TImportRun run(machine, ui, window);
  window.SetRun(&run);
  ui.Attach(window);
  ui.Repaint();
  window.FormActivate();
  return options.unattended ? UnattendedStatus(window.Outcome()) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--console") {
      options.console = true;
    } else if (arg == "--yes") {
      options.unattended = true;
    } else if (arg == "--log" && i + 1 < args.size()) {
      options.log = args[++i];
    } else {
      std::cerr << "xxjinstall: unknown option '" << arg << "'\n\n" << kUsage;
      return kCouldNotRun;
    }
  }
  std::unique_ptr<xxj::TraceLog> log;
  std::optional<xxj::ScopedTraceLog> logScope;
  if (!options.log.empty()) {
    try {
      log = std::make_unique<xxj::TraceLog>(xxj::CurrentMachine().FromUnixPath(
          std::filesystem::absolute(options.log).lexically_normal().string()));
    } catch (const xxj::Exception& error) {
      std::cerr << "xxjinstall: " << xxj::Utf8FromGbk(error.Message()) << "\n";
      return kCouldNotRun;
    }
    logScope.emplace(*log);
  }
  // The front end: the Qt windows on a desktop, unless the terminal is asked
  // for or the run is unattended. A desktop that does not answer would make
  // Qt end the program: the terminal serves instead, and says why.
  if (!options.console && !options.unattended && xxj::DesktopAvailable()) {
    const std::string unreachable = xxj::DesktopUnreachableReason();
    if (unreachable.empty()) return xxj::RunQtInstaller(argc, argv);
    std::cerr << "xxjinstall: " << xxj::Utf8FromGbk(unreachable) << "\n";
  }
  return RunOnConsole(options);
}
