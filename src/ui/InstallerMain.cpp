// xxjinstall: the installer. It carries its packages after its own image and
// writes their prices into every installation of the host application on
// the machine (the Wine prefix in $WINEPREFIX, else ~/.wine).

#include <iostream>
#include <string>
#include <vector>

#include "app/ImportRun.h"
#include "app/UFrmMain.h"
#include "platform/Machine.h"
#include "platform/Terminal.h"
#include "support/UserInterface.h"
#include "ui/console/ConsoleUserInterface.h"
#include "ui/qt/QtInstaller.h"

namespace {

constexpr const char* kUsage =
    "usage: xxjinstall [--console] [--yes] [--help]\n"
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
    "  --help     this text\n";

// Exit statuses of an unattended run; an attended one always ends with 0.
constexpr int kAllImported = 0;
constexpr int kImportFailed = 1;
constexpr int kCouldNotRun = 2;

struct Options {
  bool console = false;
  bool unattended = false;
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
  if (xxj::StopForRunningHost(machine)) return options.unattended ? kCouldNotRun : 0;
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
  for (const std::string& arg : std::vector<std::string>(argv + 1, argv + argc)) {
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--console") {
      options.console = true;
    } else if (arg == "--yes") {
      options.unattended = true;
    } else {
      std::cerr << "xxjinstall: unknown option '" << arg << "'\n\n" << kUsage;
      return 2;
    }
  }
  // The front end: the Qt windows on a desktop, unless the terminal is asked
  // for or the run is unattended.
  if (!options.console && !options.unattended && xxj::DesktopAvailable())
    return xxj::RunQtInstaller(argc, argv);
  return RunOnConsole(options);
}
