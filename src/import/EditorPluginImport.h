#pragma once
// The later editions' second route: the installation's price-editor plug-in
// takes the package itself, when its "velmora.ini" says so.

#include <string>

namespace xxj {

// What the plug-in route did for one installation.
struct PluginResult {
  enum class End {
    NotConfigured,  // the installation does not send prices to the plug-in
    Imported,       // the plug-in was called and answered success
    NotImported,    // it was meant to take the package and did not; see reason
  };
  End end = End::NotConfigured;
  std::string reason;  // GBK, for NotImported
};

// Hands the package to the plug-in of the installation at hostFolder when its
// "velmora.ini" sets [AppConfig] UseNewVerXXJ to 1.
PluginResult ImportThroughEditorPlugin(const std::string& packagePath,
                                       const std::string& hostFolder,
                                       const std::string& libraryFolder);

}  // namespace xxj
