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
#include "app/RunJournal.h"
#include "app/RunUndo.h"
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
    "usage: xxjinstall [--console] [--yes] [--dry-run] [--log FILE] [--help]\n"
    "       xxjinstall [--console] --undo [RUN] [--force]\n"
    "       xxjinstall --list-runs\n"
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
    "  --dry-run  go through the whole import on the terminal and write nothing:\n"
    "             print for every library and legacy database what the import\n"
    "             would change (month prices, new rows) or why it would not be\n"
    "             written; exit status as with --yes\n"
    "  --undo [RUN]  put back every library and legacy database as it was\n"
    "             before the last run (or RUN); refused, exit status 1, for a\n"
    "             file that changed after that run\n"
    "  --force    with --undo: put back files that changed after the run too\n"
    "  --list-runs  the runs kept for --undo (the last five), with their files\n"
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
  bool dryRun = false;
  bool undo = false;
  std::string undoRun;  // empty: the last run
  bool force = false;
  bool listRuns = false;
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
  run.SetDryRun(options.dryRun);
  xxj::TRunJournal journal(machine);
  if (!options.dryRun) run.SetKeeper(&journal);
  window.SetRun(&run);
  ui.Attach(window);
  ui.Repaint();
  window.FormActivate();
  return options.unattended ? UnattendedStatus(window.Outcome()) : 0;
}

int UndoOnConsole(const Options& options) {
  xxj::ConsoleUserInterface ui(std::cin, std::cout,
                               {xxj::StandardOutputIsTerminal(), xxj::TerminalColumns(), true});
  const xxj::ScopedUserInterface uiScope(ui);
  return xxj::UndoWithBox(xxj::CurrentMachine(), options.undoRun, options.force);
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
    } else if (arg == "--dry-run") {
      // Nothing to confirm when nothing is written: the packages are taken
      // as listed, on the terminal, and the status tells the outcome.
      options.dryRun = true;
      options.unattended = true;
    } else if (arg == "--undo") {
      options.undo = true;
      if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) options.undoRun = args[++i];
    } else if (arg == "--force") {
      options.force = true;
    } else if (arg == "--list-runs") {
      options.listRuns = true;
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
  if (options.listRuns) {
    for (const std::string& line : xxj::ListRuns(xxj::CurrentMachine()))
      std::cout << xxj::Utf8FromGbk(line) << "\n";
    return 0;
  }
  // The front end: the Qt windows on a desktop, unless the terminal is asked
  // for or the run is unattended. A desktop that does not answer would make
  // Qt end the program: the terminal serves instead, and says why.
  if (!options.console && !options.unattended && xxj::DesktopAvailable()) {
    const std::string unreachable = xxj::DesktopUnreachableReason();
    if (unreachable.empty())
      return options.undo ? xxj::RunQtUndo(argc, argv, options.undoRun, options.force)
                          : xxj::RunQtInstaller(argc, argv);
    std::cerr << "xxjinstall: " << xxj::Utf8FromGbk(unreachable) << "\n";
  }
  return options.undo ? UndoOnConsole(options) : RunOnConsole(options);
}
