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
  Nothing,      // the run never replaced it: its old version is still kept
  AlreadyBack,  // an undo before this one put it back
  PutBack,      // the file is as the run left it
  Changed,      // someone else wrote it after the run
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

// A look before an undo changes nothing, not even a database's journal.
Step StepOf(Machine& machine, const KeptFile& file, bool settle) {
  if (settle && file.kind == KeptFile::Kind::Database) SettleDatabase(machine, file.library);
  const std::string now = FileSha256(machine, file.library);
  if (now == file.before) return machine.FileExists(file.kept) ? Step::Nothing : Step::AlreadyBack;
  if (std::find(file.after.begin(), file.after.end(), now) != file.after.end())
    return Step::PutBack;
  return Step::Changed;
}

// The old version takes the library's name; both lie on the same volume.
// The kept file is the library's own old bytes, so the library is then
// exactly what the run before found, and that run's undo recognises it.
bool PutBack(Machine& machine, const KeptFile& file) {
  if (!machine.MoveFile(file.kept, file.library, true)) return false;
  machine.FlushDirectory(ExtractFilePath(file.library));
  TraceLine(machine, Gbk("放回旧版本：") + file.library);
  return true;
}

std::string PluginLine(const std::string& folder) {
  return Gbk("无法撤销：“") + folder +
         Gbk("”的价格是编辑器插件自己导入的，插件的导入不能由本程序撤销。");
}

}  // namespace

bool RunIsKept(Machine& machine, const std::string& run) {
  for (const RunManifest& manifest : TRunHistory(machine).Runs())
    if (manifest.run == run) return true;
  return false;
}

UndoResult UndoRun(Machine& machine, const std::string& run, bool force, bool dryRun) {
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
  for (const KeptFile& file : manifest.files) steps.push_back(StepOf(machine, file, !dryRun));
  if (!force) {
    for (size_t i = 0; i < steps.size(); ++i) {
      if (steps[i] == Step::Changed)
        result.lines.push_back(
            Gbk("文件“") + manifest.files[i].library + Gbk("”在导入 ") + manifest.run +
            Gbk(" 之后又被修改过，放回旧版本会丢掉这些修改。确要放回请加 --force。"));
    }
    if (!result.lines.empty()) {
      result.lines.push_back(dryRun ? Gbk("试运行：不会放回任何文件。") : Gbk("没有放回任何文件。"));
      return result;
    }
  }
  result.done = true;
  for (size_t i = 0; i < steps.size(); ++i) {
    const KeptFile& file = manifest.files[i];
    switch (steps[i]) {
      case Step::Nothing:
        result.lines.push_back(Gbk("未改变：") + file.library);
        break;
      case Step::AlreadyBack:
        result.lines.push_back(Gbk("已是导入前的样子（之前已放回）：") + file.library);
        break;
      case Step::PutBack:
      case Step::Changed:
        if (dryRun) {
          result.lines.push_back(
              (steps[i] == Step::Changed ? Gbk("将放回（导入后又被修改过）：") : Gbk("将放回："))
              + file.library);
        } else if (PutBack(machine, file)) {
          result.lines.push_back(Gbk("已放回：") + file.library);
        } else {
          result.done = false;
          result.lines.push_back(Gbk("无法放回：") + file.library + Gbk("（旧版本 ") + file.kept +
                                 Gbk("）"));
        }
        break;
    }
  }
  for (const std::string& folder : manifest.pluginFolders) result.lines.push_back(PluginLine(folder));
  if (dryRun) {
    result.lines.push_back(Gbk("试运行：没有放回任何文件。"));
    return result;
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

int UndoWithBox(Machine& machine, UserInterface* ui, const std::string& run, bool force,
                bool dryRun) {
  // Another run must not write while libraries are put back, nor the host
  // program hold them.
  const std::unique_ptr<RunLock> claim = ClaimMachineForRun(machine, ui);
  if (!claim) return kUndoNotRun;
  const UndoResult result = UndoRun(machine, run, force, dryRun);
  std::string text;
  for (const std::string& line : result.lines) text += (text.empty() ? "" : "\r\n") + line;
  ShowMessageDialog(ui, text, Gbk("撤销导入"), kMbOk);
  return result.done ? kUndoDone : kUndoRefused;
}

}  // namespace xxj
