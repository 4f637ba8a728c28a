// The Wine prefix as a whole: whether it can hold installations, and one
// installer run at a time on it, through the machine as the installer asks.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/posix/WineMachine.h"
#include "support/base/TextEncoding.h"
#include "testutil/TempFolder.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;

// A missing prefix folder is reported with its path. The reason is GBK text, so it is converted to
// UTF-8 before searching.
TEST(Prefix, AMissingPrefixOrOneWithoutRegistryIsUnusableAndNamed) {
  testing::TempFolder folder;
  const fs::path missing = folder.Path() / "no-prefix";
  const std::string missingReason = NewWineMachine(missing.string())->UnusableReason();
  EXPECT_NE(Utf8FromGbk(missingReason).find("找不到Wine前缀" + missing.string()), std::string::npos)
      << Utf8FromGbk(missingReason);

  // drive_c alone does not make a prefix usable. The reason must name both the folder and the
  // absent system.reg.
  fs::create_directories(folder.Path() / "empty" / "drive_c");
  const std::string noRegistry =
      Utf8FromGbk(NewWineMachine((folder.Path() / "empty").string())->UnusableReason());
  EXPECT_NE(noRegistry.find((folder.Path() / "empty").string()), std::string::npos) << noRegistry;
  EXPECT_NE(noRegistry.find("system.reg"), std::string::npos) << noRegistry;

  // A system.reg holding only the header line is enough for an empty reason.
  folder.WriteFile("empty/system.reg", "WINE REGISTRY Version 2\n");
  EXPECT_EQ(NewWineMachine((folder.Path() / "empty").string())->UnusableReason(), "");
}

// The claim belongs to the prefix, not to one machine object: a second machine on the same folder
// is refused while the first claim lives.
TEST(Prefix, OneRunAtATimeAndTheClaimGoesWithItsProcess) {
  testing::TempFolder folder;
  const std::unique_ptr<Machine> machine = NewWineMachine(folder.Path().string());
  {
    RunClaim first = machine->ClaimInstallerRun();
    ASSERT_TRUE(first.lock) << Utf8FromGbk(first.error);
    const RunClaim second = NewWineMachine(folder.Path().string())->ClaimInstallerRun();
    EXPECT_FALSE(second.lock);
    // heldByAnotherRun tells contention apart from a claim that failed for another reason (see the
    // last test).
    EXPECT_TRUE(second.heldByAnotherRun);
  }
  // first is destroyed at the closing brace above, and the lock file goes with it.
  EXPECT_TRUE(fs::is_empty(folder.Path())) << "a released claim leaves no file";

  // A run killed while it holds the claim: the next one is not blocked.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The child takes the claim and keeps it until it is killed, so no RunClaim destructor ever runs
  // there.
  const pid_t holder = fork();
  if (holder == 0) {
    const RunClaim claim = NewWineMachine(folder.Path().string())->ClaimInstallerRun();
    const char held = claim.lock ? 'y' : 'n';
    (void)!write(ready[1], &held, 1);
    pause();
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  // While the child holds the claim, this process is refused even with the machine that claimed
  // first.
  EXPECT_TRUE(machine->ClaimInstallerRun().heldByAnotherRun);
  kill(holder, SIGKILL);
  // The child is reaped, so it has fully ended before the next claim is tried.
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  // The claim succeeds, although the killed child never released it.
  EXPECT_TRUE(machine->ClaimInstallerRun().lock) << "the killed run's claim went with it";
}

// No lock file can be made under /proc, so the claim fails without contention. The error names the
// lock path inside the prefix.
TEST(Prefix, AClaimThatCannotBeMadeSaysWhy) {
  const RunClaim claim = NewWineMachine("/proc/no-such-prefix")->ClaimInstallerRun();
  EXPECT_FALSE(claim.lock);
  EXPECT_FALSE(claim.heldByAnotherRun);
  EXPECT_NE(Utf8FromGbk(claim.error).find("/proc/no-such-prefix/.xxjinstall.lock"),
            std::string::npos)
      << Utf8FromGbk(claim.error);
}

}  // namespace
}  // namespace xxj
