// The record a run keeps so that it can be undone: each line is on disk
// before what it records happens, and the rotation of old runs never takes
// the record of a run that still works.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/RunHistory.h"
#include "app/RunJournal.h"
#include "app/RunManifest.h"
#include "platform/DataAccess.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileReplacement.h"
#include "support/services/FileRoutines.h"
#include "testutil/ChildProcess.h"
#include "testutil/SqliteFile.h"
#include "testutil/TempFolder.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;

// A machine that notes, in order, every write and flush of a run's
// manifest, every copy, second name and rename.
class CallRecordingMachine : public MachineWrapper {
 public:
  using MachineWrapper::MachineWrapper;
  std::vector<std::string> calls;

  std::unique_ptr<FileHandle> OpenFile(const std::string& path, FileAccess access, uint32_t share,
                                       FileDisposition disposition,
                                       std::string* error = nullptr) override {
    std::unique_ptr<FileHandle> file = Target().OpenFile(path, access, share, disposition, error);
    if (!file || access == FileAccess::Read || ExtractFileName(path) != "manifest.txt")
      return file;
    return std::make_unique<Recorded>(std::move(file), calls);
  }
  bool CopyFile(const std::string& source, const std::string& target, bool failIfExists,
                std::string* error = nullptr) override {
    calls.push_back("copy " + ExtractFileName(source));
    return Target().CopyFile(source, target, failIfExists, error);
  }
  bool HardLink(const std::string& existing, const std::string& link) override {
    calls.push_back("link " + ExtractFileName(existing));
    return Target().HardLink(existing, link);
  }
  bool MoveFile(const std::string& source, const std::string& target, bool replace) override {
    calls.push_back("rename to " + ExtractFileName(target));
    return Target().MoveFile(source, target, replace);
  }

 private:
  // The manifest's handle: a write is noted by the record's kind and
  // library, "write keep a.Dek".
  class Recorded : public FileHandleWrapper {
   public:
    Recorded(std::unique_ptr<FileHandle> file, std::vector<std::string>& calls)
        : FileHandleWrapper(std::move(file)), calls_(calls) {}
    int64_t Write(const void* buffer, int64_t count) override {
      const std::string line(static_cast<const char*>(buffer), static_cast<size_t>(count));
      const size_t kindEnd = line.find('\t');
      std::string what = line.substr(0, kindEnd);
      if (what == "keep") what += " " + line.substr(line.find('\t', kindEnd + 1) + 1);
      if (what != "run") what = what.substr(0, what.find('\t'));
      if (what.starts_with("keep ") || what.starts_with("after")) {
        const size_t path = line.find("C:\\");
        const size_t end = line.find('\t', path);
        what = line.substr(0, kindEnd) + " " +
               ExtractFileName(GbkFromUtf8(line.substr(path, end - path)));
      }
      calls_.push_back("write " + what);
      return FileHandleWrapper::Write(buffer, count);
    }
    bool Flush() override {
      calls_.push_back("flush");
      return FileHandleWrapper::Flush();
    }

   private:
    std::vector<std::string>& calls_;
  };
};

size_t IndexOf(const std::vector<std::string>& calls, const std::string& call) {
  const auto found = std::find(calls.begin(), calls.end(), call);
  EXPECT_NE(found, calls.end()) << call;
  return static_cast<size_t>(found - calls.begin());
}

std::string Listing(const std::vector<std::string>& calls) {
  std::string text;
  for (const std::string& call : calls) text += call + "\n";
  return text;
}

TEST(RunRecord, EachLineIsWrittenAndFlushedBeforeTheKeepingAndTheRenameItRecords) {
  testing::TestPrefix prefix;
  CallRecordingMachine machine(prefix.GetMachine());
  prefix.WriteFile("lib/a.Dek", "old library");
  const std::string library = "C:\\lib\\a.Dek";
  const fs::path database = prefix.DriveC() / "lib" / "b.mdb";
  testing::CreateLegacyDatabase(database, 102013);
  const std::string databasePath = "C:\\lib\\b.mdb";

  TRunJournal journal(machine);
  {
    // The save's last step, as a quota library's save takes it: the new
    // content beside the library, the keeper told, the rename.
    FileReplacement replacement(machine, library);
    prefix.WriteFile("lib/" + ExtractFileName(replacement.PendingPath()), "new library");
    replacement.Commit([&] { journal.BeforeReplace(library, replacement.PendingPath()); });
  }
  {
    SqlConnection connection(machine);
    connection.SetConnectionString("Data Source=" + databasePath);
    connection.Open();
    journal.KeepDatabase(databasePath, connection);
    connection.Execute("UPDATE TXXJ SET JAN=1");
    journal.DatabaseImported(databasePath);
  }
  const std::vector<std::string>& calls = machine.calls;
  SCOPED_TRACE(Listing(calls));
  // Every line of the manifest is flushed before anything else happens.
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].starts_with("write ")) {
      EXPECT_TRUE(i + 1 < calls.size() && calls[i + 1] == "flush") << calls[i];
    }
  }
  EXPECT_LT(IndexOf(calls, "write run"), IndexOf(calls, "write keep a.Dek"));
  EXPECT_LT(IndexOf(calls, "write keep a.Dek"), IndexOf(calls, "link a.Dek"));
  EXPECT_LT(IndexOf(calls, "write after a.Dek"), IndexOf(calls, "rename to a.Dek"));
  EXPECT_LT(IndexOf(calls, "link a.Dek"), IndexOf(calls, "rename to a.Dek"));
  EXPECT_LT(IndexOf(calls, "write keep b.mdb"), IndexOf(calls, "copy b.mdb"));
  EXPECT_LT(IndexOf(calls, "copy b.mdb"), IndexOf(calls, "write after b.mdb"));

  // The database is kept as its own bytes, which an undo gives back whole.
  const RunManifest manifest =
      ReadRunManifest(machine, TRunHistory(machine).ManifestPath(journal.Run()));
  ASSERT_EQ(manifest.files.size(), 2u);
  EXPECT_EQ(FileSha256(machine, manifest.files[1].kept), manifest.files[1].before);
}

// Six runs beyond the five kept: the oldest goes unless its process still
// runs.
TEST(RunRecord, TheRotationNeverRemovesARunWhoseProcessRuns) {
  for (const bool ownerRuns : {true, false}) {
    SCOPED_TRACE(ownerRuns ? "owner runs" : "owner gone");
    testing::TestPrefix prefix;
    Machine& machine = prefix.GetMachine();
    // A process of the test's own that runs while the rotation looks, or one
    // that has ended.
    testing::WaitingChild child;
    const uint32_t owner = ownerRuns ? child.Pid() : testing::EndedProcessId();
    TRunHistory history(machine);
    // The other runs are this process's own, which it may remove.
    const std::string self = std::to_string(machine.ProcessId());
    std::vector<std::string> names = {"20260101-000000000-" + std::to_string(owner)};
    for (int i = 2; i <= 7; ++i) names.push_back("2026010" + std::to_string(i) + "-000000000-" + self);
    for (const std::string& name : names) {
      const std::string manifest = history.ManifestPath(name);
      ASSERT_TRUE(machine.ForceDirectories(ExtractFilePath(manifest)));
      AppendRunLine(machine, manifest, name, "2026-01-01 00:00:00.000", "1.0.0");
    }
    history.RemoveOldRuns();
    std::vector<std::string> kept;
    for (const RunManifest& run : history.Runs()) kept.push_back(run.run);
    EXPECT_EQ(std::find(kept.begin(), kept.end(), names[0]) != kept.end(), ownerRuns);
    // The next oldest, beyond the last five, goes in either case.
    EXPECT_EQ(std::find(kept.begin(), kept.end(), names[1]), kept.end());
    EXPECT_EQ(kept.size(), ownerRuns ? 6u : 5u);
  }
}

// A run line names the installer's version; one written before versions
// existed still reads, without it.
TEST(RunRecord, TheRunLineNamesTheVersionAndAnOlderOneStillReads) {
  testing::TestPrefix prefix;
  Machine& machine = prefix.GetMachine();
  const std::string withVersion = "C:\\runs\\a.txt", older = "C:\\runs\\b.txt";
  ASSERT_TRUE(machine.ForceDirectories("C:\\runs\\"));
  AppendRunLine(machine, withVersion, "run-a", "2026-01-01T00:00:00.000Z", "1.2.3");
  prefix.WriteFile("runs/b.txt", "run\trun-b\t2026-01-02T00:00:00.000Z\n");
  const RunManifest a = ReadRunManifest(machine, withVersion);
  EXPECT_EQ(a.run, "run-a");
  EXPECT_EQ(a.version, "1.2.3");
  const RunManifest b = ReadRunManifest(machine, older);
  EXPECT_EQ(b.run, "run-b");
  EXPECT_EQ(b.time, "2026-01-02T00:00:00.000Z");
  EXPECT_EQ(b.version, "");
}

}  // namespace
}  // namespace xxj
