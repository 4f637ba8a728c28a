#include "import/LibraryOutcome.h"

#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"

namespace xxj {

namespace {

// Under its installation's line a library is known by its file name, as
// the imported ones are; a folder keeps its whole path.
std::string ShownName(const LibraryOutcome& outcome) {
  const std::string name = ExtractFileName(outcome.library);
  return "   " + (name.empty() ? outcome.library : name);
}

}  // namespace

std::string NotWrittenLine(const LibraryOutcome& outcome) {
  return ShownName(outcome) + Gbk(" 未导入：") + outcome.reason;
}

std::string UpToDateLine(const LibraryOutcome& outcome) {
  return ShownName(outcome) + Gbk(" 无需写入：") + outcome.reason;
}

std::string DryRunLine(const LibraryOutcome& outcome) {
  switch (outcome.result) {
    case LibraryOutcome::Result::NotWritten:
      return ShownName(outcome) + Gbk(" 不会写入：") + outcome.reason;
    case LibraryOutcome::Result::Unchanged:
      return ShownName(outcome) + Gbk(" 不会改变：") + outcome.reason;
    case LibraryOutcome::Result::Written:
      break;
  }
  if (!outcome.changes) return ShownName(outcome) + Gbk(" 将交给编辑器插件导入");
  if (outcome.changes->monthPrices == 0 && outcome.changes->newRows == 0)
    return ShownName(outcome) + Gbk(" 不会改变：价格已是信息价的价格");
  return ShownName(outcome) + Gbk(" 将改变") + std::to_string(outcome.changes->monthPrices) +
         Gbk("个月价格，新增") + std::to_string(outcome.changes->newRows) + Gbk("行");
}

}  // namespace xxj
