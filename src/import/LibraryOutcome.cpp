#include "import/LibraryOutcome.h"

#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"

namespace xxj {

std::string NotWrittenLine(const LibraryOutcome& outcome) {
  // Under its installation's line a library is known by its file name, as
  // the imported ones are; a folder keeps its whole path.
  const std::string name = ExtractFileName(outcome.library);
  return "   " + (name.empty() ? outcome.library : name) + Gbk(" 未导入：") + outcome.reason;
}

}  // namespace xxj
