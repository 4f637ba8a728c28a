#pragma once
// The later editions' second route: the installation's price-editor plug-in
// takes the package itself, when its "velmora.ini" says so.

#include <string>

#include "import/ImportRoute.h"

namespace xxj {

class LibraryKeeper;
class Machine;
class UserInterface;

// What the plug-in route did for one installation.
struct PluginResult {
  enum class End {
    NotConfigured,  // the installation does not send prices to the plug-in
    Imported,       // the plug-in was called and answered success
    NotImported,    // it was meant to take the package and did not; see reason
    Ready,          // a dry run: the plug-in is there and would be called
  };
  End end = End::NotConfigured;
  std::string reason;  // GBK, for NotImported
  std::string code;    // the reason's stable code, for NotImported
};

// Hands the package to the plug-in of the installation at hostFolder when its
// "velmora.ini" sets [AppConfig] UseNewVerXXJ to 1. The front end shows the
// notice of an outdated host and is what the plug-in carries as the
// application object it expects. A dry run goes through the same checks,
// without a notice, and stops before anything is copied or loaded.
PluginResult ImportThroughEditorPlugin(Machine& machine, UserInterface& ui,
                                       const std::string& packagePath,
                                       const std::string& hostFolder,
                                       const std::string& libraryFolder, bool dryRun = false);

// The route: a package the plug-in took is written for the installation's
// library folder; one it was meant to take and did not is not written, with
// the reason; an installation that does not use the plug-in counts for
// nothing.
class TEditorPluginRoute : public ImportRoute {
 public:
  // The front end stands for the application object the plug-in carries.
  TEditorPluginRoute(Machine& machine, UserInterface& ui) : machine_(machine), ui_(ui) {}
  bool Import(TLoadedPackage& package, const TImportSettings& settings,
              const TInstallation& installation, RouteOutput& output) override;

  // Told of every installation the plug-in imported into; nullptr for none.
  // Not owned.
  void SetKeeper(LibraryKeeper* keeper) { keeper_ = keeper; }

 private:
  Machine& machine_;
  UserInterface& ui_;
  LibraryKeeper* keeper_ = nullptr;
};

}  // namespace xxj
