// xxjdemo PREFIX: makes a Wine prefix that looks like a workstation with
// three installations of the host pricing application (2006, 2013, 2016),
// and two price packages with the INI text an installer carries.

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "Demo.h"
#include "platform/Machine.h"
#include "platform/WineMachine.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: xxjdemo PREFIX [--materials N] [--plugin FILE]\n"
    "\n"
    "Makes the Wine prefix PREFIX (a folder that must not exist yet or be empty)\n"
    "with a 2006 installation (legacy quota databases named by DekSetUp.ini),\n"
    "a 2016 installation with two .Dek quota libraries and a 2013 installation\n"
    "whose velmora.ini sends prices to its plug-in; and, in PREFIX/packages,\n"
    "two price packages and the INI text 2006ExeRegPath.ini, ready for\n"
    "  xxjpack installer OUT --ini PREFIX/packages/2006ExeRegPath.ini PREFIX/packages/*.xxj\n"
    "  --materials N   materials of the main quota libraries (default 3000, at\n"
    "                  least 20); the other libraries and the packages follow\n"
    "  --plugin FILE   the plug-in library to install (default: the demo plug-in\n"
    "                  built beside xxjdemo)\n";

fs::path DefaultPlugin() {
  return fs::read_symlink("/proc/self/exe").parent_path() / "libxxjdemoplugin.so";
}

int Run(const std::vector<std::string>& args) {
  using namespace xxj::xxjdemo;
  fs::path prefix, plugin = DefaultPlugin();
  int materials = kDefaultMaterials;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (args[i] == "--plugin" && i + 1 < args.size()) {
      plugin = args[++i];
    } else if (args[i] == "--materials" && i + 1 < args.size()) {
      materials = std::atoi(args[++i].c_str());
      if (materials < 20) {
        std::cerr << "xxjdemo: --materials wants a number of at least 20\n";
        return 2;
      }
    } else if (!args[i].starts_with("--") && prefix.empty()) {
      prefix = fs::absolute(args[i]);
    } else {
      std::cerr << "xxjdemo: unexpected argument '" << args[i] << "'\n\n" << kUsage;
      return 2;
    }
  }
  if (prefix.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  if (fs::exists(prefix) && !fs::is_empty(prefix)) {
    std::cerr << "xxjdemo: " << prefix.string() << " exists and is not empty\n";
    return 1;
  }
  MakePrefixFolders(prefix);
  WriteRegistry(prefix);
  const std::unique_ptr<xxj::Machine> machine = xxj::NewWineMachine(prefix.string());
  const xxj::ScopedMachine scope(*machine);
  MakeLegacyInstallation(materials);
  MakeQuotaInstallation(materials);
  MakePluginInstallation(plugin);
  const std::vector<fs::path> packages = MakePackages(prefix / "packages", materials);
  std::cout << "demo machine in " << prefix.string() << "\n"
            << "  2006: " << k2006Folder << " (DekSetUp.ini, two legacy databases)\n"
            << "  2016: " << k2016Folder << " (two .Dek libraries in " << k2016Libraries << ")\n"
            << "  2013: " << k2013Folder
            << " (velmora.ini sends prices to FunPlugins\\XXJEditorDLL.dll)\n";
  for (const fs::path& p : packages) std::cout << "  " << p.string() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const xxj::Exception& e) {
    std::cerr << "xxjdemo: " << xxj::Utf8FromGbk(e.Message()) << "\n";
  } catch (const std::exception& e) {
    std::cerr << "xxjdemo: " << e.what() << "\n";
  }
  return 1;
}
