// A stand-in for the host's price-editor plug-in: records the arguments it
// was called with, and whether a file it was told to look for exists during
// the call, to the file named by XXJ_PLUGIN_RECORD; answers with the number
// in XXJ_PLUGIN_ANSWER (1 when unset).
#include <sys/stat.h>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/PluginAbi.h"

XXJ_PLUGIN_EXPORT uint8_t XXJ_WINAPI ImportXXJ(void* application, const char* packagePath,
                                               const char* libraryFolder) {
  if (const char* record = std::getenv("XXJ_PLUGIN_RECORD")) {
    std::ofstream out(record, std::ios::app | std::ios::binary);
    out << "application " << (application ? "set" : "none") << "\n"
        << "package " << packagePath << "\n"
        << "folder " << libraryFolder << "\n";
    if (const char* look = std::getenv("XXJ_PLUGIN_LOOK_FOR")) {
      struct stat info;
      out << "present " << (stat(look, &info) == 0 ? "yes" : "no") << "\n";
    }
  }
  const char* answer = std::getenv("XXJ_PLUGIN_ANSWER");
  return static_cast<uint8_t>(answer ? std::atoi(answer) : 1);
}
