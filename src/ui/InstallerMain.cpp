// xxjinstall: the installer. It carries its packages after its own image and
// writes their prices into every installation of the host application on
// the machine (the Wine prefix in $WINEPREFIX, else ~/.wine).

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/ImportRun.h"
#include "app/RunHistory.h"
#include "app/RunJournal.h"
#include "app/RunReceipt.h"
#include "app/RunUndo.h"
#include "app/StartupChecks.h"
#include "app/UFrmMain.h"
#include "platform/Machine.h"
#include "platform/Terminal.h"
#include "quota/BaseDekClasses.h"
#include "quota/RowCatalogue.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/base/Version.h"
#include "support/services/LoggedMachine.h"
#include "support/services/MessageDialog.h"
#include "support/services/Trace.h"
#include "support/services/UserInterface.h"
#include "ui/DesktopFrontEnd.h"
#include "ui/commandline/CommandLine.h"
#include "ui/console/ConsoleUserInterface.h"

namespace {

constexpr const char* kDescription =
    "Imports the information prices this installer carries into every\n"
    "installation of the pricing software in the Wine prefix $WINEPREFIX\n"
    "(else ~/.wine). The software must not be running.\n"
    "\n"
    "  xxjinstall [--console] [--yes] [--dry-run] [--log FILE] [--report-json FILE]\n"
    "  xxjinstall [--console] --undo [RUN] [--force] [--dry-run]\n"
    "  xxjinstall --list-runs [--json]";

// What the exit statuses mean, for --help.
constexpr const char* kExitStatuses =
    "Exit status:\n"
    "  0  every library and legacy database meant to take prices took them\n"
    "     (a run with --yes or --dry-run); an attended run; an undo that put\n"
    "     everything back; --list-runs, --help, --version\n"
    "  1  a package or a library was not imported (the report names it and\n"
    "     why); an undo that put back nothing or not everything\n"
    "  2  the installer could not start: a wrong command line, no usable Wine\n"
    "     prefix, another installer at work, the pricing software running,\n"
    "     damaged packages, a --log or --report-json file it cannot write";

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
  std::string log;  // as given on the command line; empty for none
  std::string reportJson;  // as given on the command line; empty for none
  bool json = false;       // --list-runs as JSON
};

void DefineOptions(CLI::App& app, Options& options) {
  app.add_flag("--console", options.console, "use the terminal even when a desktop is available");
  app.add_flag("--yes", options.unattended,
               "unattended: import every listed package and take the\n"
               "default answer of every message; the exit status then\n"
               "tells the outcome: 0 every library meant to take prices\n"
               "took them, 1 a package or a library was not imported\n"
               "(the report names it and why), 2 the installer could\n"
               "not start or its packages are damaged");
  app.add_flag("--dry-run", options.dryRun,
               "go through the whole import on the terminal and write\n"
               "nothing: print for every library and legacy database what\n"
               "the import would change (month prices, new rows) or why\n"
               "it would not be written; exit status as with --yes.\n"
               "With --undo: print what the undo would put back");
  app.add_option("--undo", options.undoRun,
                 "put back every library and legacy database as it was\n"
                 "before the last run (or RUN); refused, exit status 1, for\n"
                 "a file that changed after that run")
      ->type_name("[RUN]")
      ->expected(0, 1);
  app.add_flag("--force", options.force,
               "with --undo: put back files that changed after the run too");
  CLI::Option* const listRuns = app.add_flag("--list-runs", options.listRuns,
               "the runs kept for --undo (the last five), with their files");
  app.add_option("--log", options.log,
                 "write every trace line of the run to FILE (UTF-8), each\n"
                 "after its time stamp (UTC)")
      ->type_name("FILE");
  app.add_option("--report-json", options.reportJson,
                 "write what the run did to FILE as JSON (UTF-8): with\n"
                 "--dry-run the plan, else the receipt: the packages, the\n"
                 "installations, each library's route, result and reason\n"
                 "code, and the exit status; the run is on the terminal")
      ->type_name("FILE");
  app.add_flag("--json", options.json, "with --list-runs: the runs as JSON (UTF-8)")
      ->needs(listRuns);
}

// The row catalogue's last trace lines, written as the program ends.
struct CatalogueEnd {
  xxj::Machine& machine;
  ~CatalogueEnd() {
    for (const std::string& line : xxj::CatalogueFinalizationLines()) xxj::TraceLine(machine, line);
  }
};

// The run with the console front end; what it did is noted in receipt.
int RunOnConsole(xxj::Machine& machine, const Options& options, xxj::RunReceipt& receipt) {
  xxj::ConsoleUserInterface ui(
      std::cin, xxj::TerminalOutput(),
      {xxj::StandardOutputIsTerminal(), xxj::TerminalColumns(), options.unattended});
  const std::unique_ptr<xxj::RunLock> claim = xxj::ClaimMachineForRun(machine, &ui);
  if (!claim) return options.unattended ? kCouldNotRun : 0;
  xxj::Tfrmmain window;
  xxj::TImportRun run(machine, ui, window);
  run.SetDryRun(options.dryRun);
  // Noting costs a hash of each package and a full count of each legacy
  // database's changes: only for a receipt that is asked for.
  if (!options.reportJson.empty()) run.SetReceipt(&receipt);
  xxj::TRunJournal journal(machine);
  if (!options.dryRun) run.SetKeeper(&journal);
  window.SetRun(&run);
  ui.Attach(window);
  ui.Repaint();
  window.FormActivate();
  receipt.run = journal.Run();
  return options.unattended ? xxj::UnattendedExitStatus(window.Outcome()) : 0;
}

// The run on the console with its receipt in the file --report-json names.
// The file is made before the run, so a receipt that could not be written
// stops the run before it changes anything.
int RunWithReceipt(xxj::Machine& machine, const Options& options) {
  xxj::RunReceipt receipt;
  receipt.dryRun = options.dryRun;
  if (options.reportJson.empty()) return RunOnConsole(machine, options, receipt);
  const std::string path = xxj::MachinePathOfArgument(machine, options.reportJson);
  try {
    xxj::WriteReceiptFile(machine, path, "");
    const int status = RunOnConsole(machine, options, receipt);
    xxj::WriteReceiptFile(machine, path, xxj::ReceiptJson(receipt, status));
    return status;
  } catch (const xxj::Exception& error) {
    std::cerr << "xxjinstall: " << xxj::Utf8FromGbk(xxj::NamedAsGiven(error.Message())) << "\n";
    return kCouldNotRun;
  }
}

int UndoOnConsole(xxj::Machine& machine, const Options& options) {
  xxj::ConsoleUserInterface ui(std::cin, xxj::TerminalOutput(),
                               {xxj::StandardOutputIsTerminal(), xxj::TerminalColumns(), true});
  return xxj::UndoWithBox(machine, &ui, options.undoRun, options.force, options.dryRun);
}

// The runs kept, told as a run tells a prefix it cannot use.
int ListRunsOnConsole(xxj::Machine& machine, bool json) {
  if (const std::string reason = machine.UnusableReason(); !reason.empty()) {
    xxj::ConsoleUserInterface ui(std::cin, xxj::TerminalOutput(),
                                 {xxj::StandardOutputIsTerminal(), xxj::TerminalColumns(), true});
    xxj::ShowErrorDialog(&ui, reason, xxj::Gbk("错误"));
    return kCouldNotRun;
  }
  if (json) {
    std::cout << xxj::RunListJson(xxj::TRunHistory(machine).Runs());
    return 0;
  }
  for (const std::string& line : xxj::ListRuns(machine))
    xxj::TerminalOutput() << xxj::Utf8FromGbk(line) << "\n";
  return 0;
}

// A command line whose parts do not go together; the message in UTF-8.
std::optional<std::string> UsageProblem(const CLI::App& app, const Options& options) {
  if (options.force && !options.undo) return "--force 只能与 --undo 一起使用";
  if (options.undo && !options.undoRun.empty() && xxj::RunOwner(options.undoRun) == 0)
    return "--undo " + options.undoRun + "：不是导入记录的名称（--list-runs 列出保留的导入）";
  if (options.listRuns && (options.undo || app.count("--dry-run") > 0))
    return "--list-runs 不能与 --undo、--dry-run 一起使用";
  if (!options.reportJson.empty() && (options.undo || options.listRuns))
    return "--report-json 不能与 --undo、--list-runs 一起使用";
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app(kDescription, "xxjinstall");
  DefineOptions(app, options);
  app.footer(kExitStatuses);
  if (const std::optional<int> status = xxj::ParseCommandLine(app, argc, argv, kCouldNotRun))
    return *status;
  // Nothing to confirm when nothing is written: the packages are taken as
  // listed, on the terminal, and the status tells the outcome.
  if (options.dryRun) options.unattended = true;
  options.undo = app.count("--undo") > 0;
  if (const std::optional<std::string> problem = UsageProblem(app, options))
    return xxj::ReportUsageError(app, *problem, kCouldNotRun);
  const std::unique_ptr<xxj::Machine> systemMachine = xxj::NewDefaultMachine();
  // With --log, the run is handed a machine that keeps its trace in the file.
  std::unique_ptr<xxj::LoggedMachine> loggedMachine;
  if (!options.log.empty()) {
    try {
      loggedMachine = std::make_unique<xxj::LoggedMachine>(
          *systemMachine, xxj::MachinePathOfArgument(*systemMachine, options.log));
    } catch (const xxj::Exception& error) {
      std::cerr << "xxjinstall: " << xxj::Utf8FromGbk(error.Message()) << "\n";
      return kCouldNotRun;
    }
  }
  xxj::Machine* const machine =
      loggedMachine ? static_cast<xxj::Machine*>(loggedMachine.get()) : systemMachine.get();
  // A log handed in says first which installer wrote it.
  if (loggedMachine) xxj::TraceLine(*machine, "xxjinstall " + xxj::ProgramVersion());
  const CatalogueEnd catalogueEnd{*machine};
  if (options.listRuns) return ListRunsOnConsole(*machine, options.json);
  // A dry run of an undo must name a run that is kept: there is nothing to
  // show of another.
  if (options.undo && options.dryRun && !options.undoRun.empty() &&
      machine->UnusableReason().empty() && !xxj::RunIsKept(*machine, options.undoRun))
    return xxj::ReportUsageError(
        app, "--undo " + options.undoRun + "：找不到这个导入记录（--list-runs 列出保留的导入）",
        kCouldNotRun);
  // The front end: windows on a desktop, unless the terminal is asked for or
  // the run is unattended.
  if (!options.console && !options.unattended && options.reportJson.empty()) {
    const xxj::DesktopRequest request{options.undo, options.undoRun, options.force};
    if (const std::optional<int> status = xxj::RunOnDesktop(*machine, argc, argv, request))
      return *status;
  }
  return options.undo ? UndoOnConsole(*machine, options) : RunWithReceipt(*machine, options);
}
