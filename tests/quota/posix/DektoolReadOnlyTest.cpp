// dektool only looks: whatever it is asked, the library's folder and the
// temporary folder stay as they were, down to what the system can tell
// about them (a file opened for writing, even when nothing is written, a
// file created, removed, renamed or changed).

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quota/ProjectTestSupport.h"
#include "support/base/TextEncoding.h"
#include "testutil/ChildProcess.h"
#include "testutil/TempFolder.h"
#include "testutil/TestPrefix.h"
#include "testutil/ToolRun.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::Item;
using testing::LibraryBuilder;
using testing::PriceRow;
using testing::TempFolder;

// What inotify tells of a folder's files, as "EVENT name" lines.
class FolderWatch {
 public:
  explicit FolderWatch(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(fd_, folder.c_str(),
                      IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB |
                          IN_MOVED_FROM | IN_MOVED_TO);
  }
  ~FolderWatch() { close(fd_); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  bool Watching() const { return fd_ >= 0; }

  std::vector<std::string> Events() {
    static const std::pair<uint32_t, const char*> kNames[] = {
        {IN_CLOSE_WRITE, "opened for writing"},
        {IN_CREATE, "created"},
        {IN_DELETE, "deleted"},
        {IN_MODIFY, "changed"},
        {IN_ATTRIB, "attributes changed"},
        {IN_MOVED_FROM, "renamed from"},
        {IN_MOVED_TO, "renamed to"}};
    std::vector<std::string> events;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        for (const auto& [mask, name] : kNames)
          if ((event->mask & mask) != 0)
            events.push_back(std::string(name) + " " + (event->len > 0 ? event->name : ""));
        at += sizeof(inotify_event) + event->len;
      }
    }
    return events;
  }

 private:
  int fd_;
};

std::map<std::string, std::string> FolderContent(const fs::path& folder) {
  std::map<std::string, std::string> content;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    content[entry.path().filename().string()] = TempFolder::ReadFile(entry.path());
  return content;
}

class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const fs::path& folder) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~ScopedTmpDir() { old_ ? setenv("TMPDIR", old_->c_str(), 1) : unsetenv("TMPDIR"); }

 private:
  std::optional<std::string> old_;
};

TEST(DektoolReadOnly, NoCommandWritesBesideTheLibraryOrInTheTemporaryFolder) {
  testing::TestPrefix prefix;
  TempFolder temporary;
  ScopedTmpDir tmpdir(temporary.Path());
  const fs::path folder = prefix.DriveC() / "lib";
  fs::create_directories(folder);
  LibraryBuilder()
      .Add("TGLJZM", Item(1, "A1"))
      .Add("TXXJ", PriceRow(1, 2024, 12))
      .Write(prefix.GetMachine(), "C:\\lib\\old.Dek");
  LibraryBuilder()
      .Add("TGLJZM", Item(1, "A1"))
      .Add("TXXJ", PriceRow(1, 2024, 24))
      .Write(prefix.GetMachine(), "C:\\lib\\new.Dek");
  // What a killed save left beside each library: a run would clear it away.
  const std::string ended = std::to_string(testing::EndedProcessId());
  prefix.WriteFile("lib/old.Dek.saving-" + ended, "half a library");
  prefix.WriteFile("lib/new.Dek.saving-" + ended, "half a library");
  // The folder read-only; the libraries and the leftovers writable, as a
  // save leaves them: nothing but dektool itself keeps it from writing.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  const std::map<std::string, std::string> before = FolderContent(folder);

  const std::string old = (folder / "old.Dek").string();
  const std::string now = (folder / "new.Dek").string();
  const struct {
    std::vector<std::string> args;
    int exitCode;
  } commands[] = {
      {{"info", now}, 0},
      {{"dump", now, "TXXJ"}, 0},
      {{"prices", now, "A1"}, 0},
      {{"diff", old, now}, 1},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.args[0]);
    FolderWatch library(folder);
    FolderWatch scratch(temporary.Path());
    ASSERT_TRUE(library.Watching() && scratch.Watching());
    const testing::ToolResult run = testing::RunTool("dektool", command.args);
    EXPECT_EQ(run.exitCode, command.exitCode) << run.output;
    EXPECT_EQ(library.Events(), std::vector<std::string>{});
    EXPECT_EQ(scratch.Events(), std::vector<std::string>{});
  }
  EXPECT_EQ(FolderContent(folder), before);
  fs::permissions(folder, fs::perms::owner_all);
}

}  // namespace
}  // namespace xxj
