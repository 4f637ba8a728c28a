// Scaffolding until the plug-in route lands: it refuses to run.
#include "import/EditorPluginImport.h"

#include "support/Errors.h"

namespace xxj {

bool ImportThroughEditorPlugin(const std::string&, const std::string&, const std::string&) {
  throw Exception("editor plug-in route is not built yet");
}

}  // namespace xxj
