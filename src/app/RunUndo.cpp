#include "app/RunUndo.h"

#include <algorithm>
#include <memory>

#include "app/RunHistory.h"
#include "app/StartupChecks.h"
#include "import/LegacyDatabaseImport.h"
#include "platform/DataAccess.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"
#include "support/services/MessageDialog.h"
#include "support/services/Trace.h"

namespace xxj {

namespace {

// What an undo does with one file of the run.
enum class Step {
  Nothing,  // the file is as it was before the run
  PutBack,  // the file is as the run left it
  Changed,  // someone else wrote it after the run
};

// A database that a killed import left with its journal is rolled back
// first, as the next program to open it would do: only then do its bytes
// tell what it holds, and no journal is left to play onto the old version.
void SettleDatabase(Machine& machine, const std::string& path) {
  SqlConnection connection(machine);
  connection.SetConnectionString(LegacyConnectionString(path));
  try {
    connection.Open();
  } catch (const Exception&) {
    // Missing or not writable: its hash tells.
  }
}

Step StepOf(Machine& machine, const KeptFile& file) {
  if (file.kind == KeptFile::Kind::Database) SettleDatabase(machine, file.library);
  const std::string now = FileSha256(machine, file.library);
  if (now == file.before) return Step::Nothing;
  if (std::find(file.after.begin(), file.after.end(), now) != file.after.end())
    return Step::PutBack;
  return Step::Changed;
}

// The old version takes the library's name; both lie on the same volume.
bool PutBack(Machine& machine, const KeptFile& file) {
  if (!machine.MoveFile(file.kept, file.library, true)) return false;
  machine.FlushDirectory(ExtractFilePath(file.library));
  TraceLine(machine, Gbk("放回旧版本：") + file.library);
  return true;
}

}  // namespace

UndoResult UndoRun(Machine& machine, const std::string& run, bool force) {
  TRunHistory history(machine);
  const std::vector<RunManifest> runs = history.Runs();
  UndoResult result;
  if (runs.empty()) {
    result.lines.push_back(Gbk("没有可以撤销的导入。"));
    return result;
  }
  const auto found = run.empty() ? runs.end() - 1
                                 : std::find_if(runs.begin(), runs.end(),
                                                [&](const RunManifest& m) { return m.run == run; });
  if (found == runs.end()) {
    result.lines.push_back(Gbk("找不到导入记录 ") + run + Gbk("，--list-runs 列出保留的导入。"));
    return result;
  }
  const RunManifest& manifest = *found;
  std::vector<Step> steps;
  for (const KeptFile& file : manifest.files) steps.push_back(StepOf(machine, file));
  if (!force) {
    for (size_t i = 0; i < steps.size(); ++i) {
      if (steps[i] == Step::Changed)
        result.lines.push_back(
            Gbk("文件“") + manifest.files[i].library + Gbk("”在导入 ") + manifest.run +
            Gbk(" 之后又被修改过，放回旧版本会丢掉这些修改。确要放回请加 --force。"));
    }
    if (!result.lines.empty()) {
      result.lines.push_back(Gbk("没有放回任何文件。"));
      return result;
    }
  }
  result.done = true;
  for (size_t i = 0; i < steps.size(); ++i) {
    const KeptFile& file = manifest.files[i];
    if (steps[i] == Step::Nothing) {
      result.lines.push_back(Gbk("未改变：") + file.library);
    } else if (PutBack(machine, file)) {
      result.lines.push_back(Gbk("已放回：") + file.library);
    } else {
      result.done = false;
      result.lines.push_back(Gbk("无法放回：") + file.library + Gbk("（旧版本 ") + file.kept +
                             Gbk("）"));
    }
  }
  if (!result.done) return result;
  // Every file is back: the record goes, with the versions a file that was
  // never replaced still kept.
  history.RemoveRun(manifest);
  result.lines.push_back(Gbk("导入 ") + manifest.run + Gbk(" 已撤销。"));
  return result;
}

std::vector<std::string> ListRuns(Machine& machine) {
  std::vector<std::string> lines;
  for (const RunManifest& run : TRunHistory(machine).Runs()) {
    lines.push_back(run.run + "  " + run.time + "  " + std::to_string(run.files.size()) +
                    Gbk("个文件"));
    for (const KeptFile& file : run.files) lines.push_back("   " + file.library);
  }
  if (lines.empty()) lines.push_back(Gbk("没有保留的导入。"));
  return lines;
}

int UndoWithBox(Machine& machine, UserInterface* ui, const std::string& run, bool force) {
  // Another run must not write while libraries are put back, nor the host
  // program hold them.
  const std::unique_ptr<RunLock> claim = ClaimMachineForRun(machine, ui);
  if (!claim) return kUndoNotRun;
  const UndoResult result = UndoRun(machine, run, force);
  std::string text;
  for (const std::string& line : result.lines) text += (text.empty() ? "" : "\r\n") + line;
  ShowMessageDialog(ui, text, Gbk("撤销导入"), kMbOk);
  return result.done ? kUndoDone : kUndoRefused;
}

}  // namespace xxj
