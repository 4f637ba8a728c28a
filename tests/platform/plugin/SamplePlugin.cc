// A plug-in library for the library-loading tests: one export with C linkage.
#include "platform/PluginAbi.h"

XXJ_PLUGIN_EXPORT int SampleAnswer(int x) {
  return x * 2 + 1;
}
