#include "app/RunJournal.h"

#include <algorithm>
#include <future>

#include "platform/DataAccess.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/base/Version.h"
#include "support/services/FileRoutines.h"
#include "support/services/Trace.h"
#include "support/services/TraceLog.h"

namespace xxj {

TRunJournal::TRunJournal(Machine& machine) : machine_(machine), history_(machine) {}

const std::string& TRunJournal::Manifest() {
  if (!manifest_.empty()) return manifest_;
  const std::string run = history_.NewRunName();
  const std::string manifest = history_.ManifestPath(run);
  if (!machine_.ForceDirectories(ExtractFilePath(manifest)))
    throw Exception(Gbk("无法建立撤销记录的文件夹“") + ExtractFilePath(manifest) + Gbk("”"));
  AppendRunLine(machine_, manifest, run, TraceTimeStamp(std::chrono::system_clock::now()),
                ProgramVersion());
  run_ = run;
  manifest_ = manifest;
  for (const std::string& folder : pluginFolders_) AppendPluginLine(machine_, manifest_, folder);
  history_.RemoveOldRuns();
  return manifest_;
}

bool TRunJournal::Kept(const std::string& library) const {
  return std::find(kept_.begin(), kept_.end(), library) != kept_.end();
}

KeptFile TRunJournal::Record(KeptFile::Kind kind, const std::string& library,
                             const std::string& before) {
  const std::string& manifest = Manifest();
  KeptFile file{kind, library, TRunHistory::KeptPath(library, run_), before, {}};
  if (!machine_.ForceDirectories(ExtractFilePath(file.kept)))
    throw Exception(Gbk("无法建立保留旧版本的文件夹“") + ExtractFilePath(file.kept) + Gbk("”"));
  AppendKeepLine(machine_, manifest, file);
  kept_.push_back(library);
  return file;
}

void TRunJournal::BeforeReplace(const std::string& library, const std::string& newContent) {
  if (Kept(library)) {
    AppendAfterLine(machine_, Manifest(), library, FileSha256(machine_, newContent));
    return;
  }
  // The library and its new content are hashed at once, a core each: the
  // save waits for both.
  std::future<std::string> newHash = std::async(
      std::launch::async, [this, &newContent] { return FileSha256(machine_, newContent); });
  const std::string before = FileSha256(machine_, library);
  const std::string after = newHash.get();
  if (before.empty() || after.empty())
    throw Exception(Gbk("无法读取定额库“") + library + Gbk("”以保留旧版本"));
  // A save that changes no byte needs nothing kept.
  if (before == after) return;
  const KeptFile file = Record(KeptFile::Kind::Library, library, before);
  AppendAfterLine(machine_, manifest_, library, after);
  // A second name for the old file: the save's rename leaves it there whole.
  // A volume without such names gets a copy.
  if (!machine_.HardLink(library, file.kept) && !machine_.CopyFile(library, file.kept, true))
    throw Exception(Gbk("无法保留定额库“") + library + Gbk("”的旧版本：") + file.kept);
  TraceLine(machine_, Gbk("保留旧版本：") + file.kept);
}

void TRunJournal::KeepDatabase(const std::string& path, SqlConnection& /*connection*/) {
  if (Kept(path)) return;
  const std::string before = FileSha256(machine_, path);
  if (before.empty()) throw Exception(Gbk("无法读取数据库“") + path + Gbk("”以保留旧版本"));
  const KeptFile file = Record(KeptFile::Kind::Database, path, before);
  // The file's own bytes, not a copy the database engine writes anew: an
  // undo then gives back exactly the file the run before this one left, and
  // an undo of that run finds it as its record says. The connection holds
  // no transaction here, so the file is whole.
  if (!machine_.CopyFile(path, file.kept, true) || FileSha256(machine_, file.kept) != before)
    throw Exception(Gbk("无法保留数据库“") + path + Gbk("”的旧版本：") + file.kept);
  TraceLine(machine_, Gbk("保留旧版本：") + file.kept);
}

void TRunJournal::DatabaseImported(const std::string& path) {
  if (!Kept(path)) return;
  const std::string after = FileSha256(machine_, path);
  if (!after.empty()) AppendAfterLine(machine_, manifest_, path, after);
}

}  // namespace xxj

namespace xxj {

void TRunJournal::HandedToPlugin(const std::string& libraryFolder) {
  if (std::find(pluginFolders_.begin(), pluginFolders_.end(), libraryFolder) !=
      pluginFolders_.end())
    return;
  pluginFolders_.push_back(libraryFolder);
  if (!manifest_.empty()) AppendPluginLine(machine_, manifest_, libraryFolder);
}

}  // namespace xxj
