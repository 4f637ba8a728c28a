/*
 * Checks FileReplacement: new content is written to a pending file beside the target, and Commit
 * runs a caller's last step and then renames the pending file over the target. The pending file is
 * gone once the replacement is destroyed. A wrapped machine makes the rename or the folder flush
 * fail on demand.
 */
#include "support/services/FileReplacement.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/base/Errors.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

using testing::TempFolder;
using testing::TestPrefix;

// A machine whose rename or folder flush fails, as a full or failing disk
// makes them.
class FailingMachine : public MachineWrapper {
 public:
  using MachineWrapper::MachineWrapper;
  // Fails without touching the disk while failRename is set, so the target keeps its old content.
  bool MoveFile(const std::string& source, const std::string& target, bool replace) override {
    return !failRename && MachineWrapper::MoveFile(source, target, replace);
  }
  bool FlushDirectory(const std::string& path) override {
    return !failFolderFlush && MachineWrapper::FlushDirectory(path);
  }
  bool failRename = false;
  bool failFolderFlush = false;
};

class Replacement : public ::testing::Test {
 protected:
  // kTarget, C:\prices.xxj, names this file as the machine sees it.
  Replacement() { prefix.WriteFile("prices.xxj", "old"); }

  void WritePending(FileReplacement& replacement, const std::string& bytes) {
    machine
        .OpenFile(replacement.PendingPath(), FileAccess::Write, kShareNone,
                  FileDisposition::CreateAlways)
        ->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  std::string Target() { return TempFolder::ReadFile(prefix.DriveC() / "prices.xxj"); }

  TestPrefix prefix;
  // Declared after prefix, so it is built from a machine that already exists.
  FailingMachine machine{prefix.GetMachine()};
  const std::string kTarget = "C:\\prices.xxj";
};

TEST_F(Replacement, CommitPutsTheNewContentInPlaceAndLeavesNothingBeside) {
  std::string pending;
  {
    FileReplacement replacement(machine, kTarget);
    pending = replacement.PendingPath();
    WritePending(replacement, "new");
    bool oldStillThere = false;
    replacement.Commit([&] { oldStillThere = Target() == "old"; });
    EXPECT_TRUE(oldStillThere) << "the step before the rename sees the old file";
    EXPECT_TRUE(replacement.Replaced());
  }
  // Checked after the replacement is destroyed, which is when the pending file must be gone.
  EXPECT_EQ(Target(), "new");
  EXPECT_FALSE(machine.FileExists(pending));
}

// Whatever stops a replacement before its rename, the file stays as it was
// and the new content beside it goes.
TEST_F(Replacement, AFailureBeforeTheRenameKeepsTheOldFile) {
  const struct {
    const char* what;
    bool commit;
    bool refuseInLastStep;
    bool failRename;
  } cases[] = {
      {"never committed", false, false, false},
      {"refused by the last step", true, true, false},
      {"rename fails", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    machine.failRename = c.failRename;
    std::string pending;
    {
      FileReplacement replacement(machine, kTarget);
      pending = replacement.PendingPath();
      WritePending(replacement, "new");
      if (c.commit) {
        // Commit must throw both when the step throws and when the rename fails.
        EXPECT_THROW(replacement.Commit([&] {
          if (c.refuseInLastStep) throw std::runtime_error("changed on disk");
        }),
                     std::exception);
        EXPECT_FALSE(replacement.Replaced());
      }
    }
    // After destruction the old content stays and the pending file is removed in every case,
    // including the one that was never committed.
    EXPECT_EQ(Target(), "old");
    EXPECT_FALSE(machine.FileExists(pending));
  }
}

// The rename has already happened when the flush fails, so Commit throws with the target's path in
// the message, yet Replaced() stays true.
TEST_F(Replacement, AFolderThatIsNotFlushedIsToldAfterTheRename) {
  machine.failFolderFlush = true;
  FileReplacement replacement(machine, kTarget);
  WritePending(replacement, "new");
  try {
    replacement.Commit();
    ADD_FAILURE() << "a rename not known to be durable is told";
  } catch (const Exception& error) {
    EXPECT_NE(error.Message().find(kTarget), std::string::npos) << error.Message();
  }
  EXPECT_TRUE(replacement.Replaced()) << "the caller must know the file holds the new content";
  EXPECT_EQ(Target(), "new");
}

}  // namespace
}  // namespace xxj
