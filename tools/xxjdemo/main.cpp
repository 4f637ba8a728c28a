// xxjdemo PREFIX: makes a Wine prefix that looks like a workstation with
// three installations of the host pricing application (2006, 2013, 2016),
// and two price packages with the INI text an installer carries.

#include <filesystem>
#include <iostream>

#include "WinePrefix.h"
#include "platform/Machine.h"
#include "platform/posix/WineMachine.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"
#include "ui/commandline/CommandLine.h"
#include "xxjdemo/machine/Demo.h"

namespace {

namespace fs = std::filesystem;

// This is the help text the parser shows. Its last line is the xxjpack command that the finished
// prefix is ready for.
constexpr const char* kDescription =
    "Makes the Wine prefix PREFIX (a folder that must not exist yet or be empty)\n"
    "with a 2006 installation (legacy quota databases named by DekSetUp.ini),\n"
    "a 2016 installation with two .Dek quota libraries and a 2013 installation\n"
    "whose velmora.ini sends prices to its plug-in; and, in PREFIX/packages,\n"
    "two price packages and the INI text 2006ExeRegPath.ini, ready for\n"
    "  xxjpack installer OUT --ini PREFIX/packages/2006ExeRegPath.ini PREFIX/packages/*.xxj";

// The parser fills these fields from the options in DefineOptions, and Run reads them once.
struct Options {
  std::string prefix;
  std::string plugin;  // empty: the demo plug-in built beside xxjdemo
  // The parser does not check the minimum of 20; Run does, and reports a smaller number as a usage
  // error.
  int materials = xxj::xxjdemo::kDefaultMaterials;
};

// Only PREFIX is required. When --materials or --plugin is absent, the default held in Options is
// kept.
void DefineOptions(CLI::App& app, Options& options) {
  app.add_option("PREFIX", options.prefix, "the Wine prefix to make")->required();
  app.add_option("--materials", options.materials,
                 "materials of the main quota libraries (default 3000, at\n"
                 "least 20); the other libraries and the packages follow")
      ->type_name("N");
  app.add_option("--plugin", options.plugin,
                 "the plug-in library to install (default: the demo plug-in\n"
                 "built beside xxjdemo or installed with it)")
      ->type_name("FILE");
}

// The demo plug-in is built beside this program, and installed with it in
// the tools' library folder, LIBRARY/demo.
fs::path DefaultPlugin(xxj::Machine& machine) {
  // The prefix's drive Z: leads to "/" through its dosdevices: resolved, a
  // missing plug-in is named by its own path.
  const fs::path self = fs::weakly_canonical(machine.ToUnixPath(machine.ExecutablePath()));
  // The executable's own folder is checked first, so a plug-in found there is preferred over an
  // installed one.
  const fs::path beside = self.parent_path() / "libxxjdemoplugin.so";
  if (fs::exists(beside)) return beside;
  // Otherwise the installed layout is used: /usr/bin/xxjdemo leads to
  // /usr/LIBRARY/demo/libxxjdemoplugin.so. This path is returned without checking that the file
  // exists.
  return self.parent_path().parent_path() / XXJ_LIBRARY_FOLDER / "demo" / "libxxjdemoplugin.so";
}

int Run(const Options& options) {
  using namespace xxj::xxjdemo;
  // This is thrown as a UsageError, so main reports it through ReportUsageError with exit status
  // 2.
  if (options.materials < 20) throw xxj::UsageError("--materials wants a number of at least 20");
  const fs::path prefix = fs::absolute(options.prefix);
  // A missing folder or an empty one is accepted. A folder with anything in it is refused with
  // status 1 before anything is written.
  if (fs::exists(prefix) && !fs::is_empty(prefix)) {
    std::cerr << "xxjdemo: " << prefix.string() << " exists and is not empty\n";
    return 1;
  }
  // The folders and the registry are written directly under prefix. Every step after this one goes
  // through the Wine machine made over that prefix.
  MakePrefixFolders(prefix);
  WriteRegistry(prefix);
  const std::unique_ptr<xxj::Machine> machine = xxj::NewWineMachine(prefix.string());
  MakeLegacyInstallation(*machine, options.materials);
  MakeQuotaInstallation(*machine, options.materials);
  // A given --plugin is made absolute against the current folder; without one, DefaultPlugin looks
  // next to the executable and then in the installed layout.
  MakePluginInstallation(
      *machine, options.plugin.empty() ? DefaultPlugin(*machine) : fs::absolute(options.plugin));
  const fs::path packageFolder = prefix / "packages";
  // MakePackages gets the folder in the machine's own path form and returns GBK paths. The loop
  // below prints each path under the host folder, with the file name converted to UTF-8.
  const std::vector<std::string> packages =
      MakePackages(*machine, machine->FromUnixPath(packageFolder.string()), options.materials);
  std::cout << "demo machine in " << prefix.string() << "\n"
            << "  2006: " << k2006Folder << " (DekSetUp.ini, two legacy databases)\n"
            << "  2016: " << k2016Folder << " (two .Dek libraries in " << k2016Libraries << ")\n"
            << "  2013: " << k2013Folder
            << " (velmora.ini sends prices to FunPlugins\\XXJEditorDLL.dll)\n";
  for (const std::string& p : packages)
    std::cout << "  " << (packageFolder / xxj::Utf8FromGbk(xxj::ExtractFileName(p))).string()
              << "\n";
  return 0;
}

}  // namespace

// A wrong command line gives status 2, through ParseCommandLine or ReportUsageError. Every other
// exception is reported by its message and ends with status 1.
int main(int argc, char** argv) {
  Options options;
  CLI::App app(kDescription, "xxjdemo");
  DefineOptions(app, options);
  app.footer(
      "Exit status:\n"
      "  0  the demo machine is made\n"
      "  1  PREFIX is not empty, or the machine could not be made (the reason is told)\n"
      "  2  a wrong command line");
  // A status here means the command line was already handled (help, or a parse error), so Run is
  // never reached.
  if (const std::optional<int> status = xxj::ParseCommandLine(app, argc, argv)) return *status;
  try {
    return Run(options);
  } catch (const xxj::UsageError& e) {
    return xxj::ReportUsageError(app, e.what());
  } catch (const xxj::Exception& e) {
    // xxj::Exception messages are GBK, so they are converted before printing; std::exception text
    // is printed as it is.
    std::cerr << "xxjdemo: " << xxj::Utf8FromGbk(e.Message()) << "\n";
  } catch (const std::exception& e) {
    std::cerr << "xxjdemo: " << e.what() << "\n";
  }
  return 1;
}
