// Runs killed at random moments of open and save leave working copies, save
// files and copies in progress behind; the next run that opens and saves the
// library removes them, and nothing else.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "quota/DekProject.h"
#include "quota/ProjectTestSupport.h"
#include "testutil/ChildProcess.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::Item;
using testing::LibraryBuilder;
using testing::PriceRow;
using testing::ReadBytes;

const std::string kLibrary = "C:\\dek\\a.Dek";
constexpr int kRows = 500;
constexpr int kKills = 120;

std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class KilledRuns : public ::testing::Test {
 protected:
  KilledRuns() : tap_(prefix_.GetMachine()) {
    tap_.ForceDirectories("C:\\dek\\");
    fs::create_directories(temp_);
    // The temporary folder of this test and of the runs it starts.
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) oldTemp_ = old;
    setenv("TMPDIR", temp_.c_str(), 1);
  }
  ~KilledRuns() override { oldTemp_ ? setenv("TMPDIR", oldTemp_->c_str(), 1) : unsetenv("TMPDIR"); }

  // Opens the library, changes every price and saves, as an import does.
  void Import(double offset) {
    TDekProject project(tap_, nullptr);
    project.Open(kLibrary);
    for (TCustomObject* row : project.GetTXXJs()->List())
      row->SetFloatValue(TDek_TXXJ::JAN, row->GetFloatValue(TDek_TXXJ::JAN) + offset);
    project.SetModified(true);
    project.Save();
  }

  // An import in a child process; returns once the child is about to open.
  pid_t StartImport() {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      try {
        if (write(ready[1], "r", 1) != 1) _exit(3);
        Import(1000);
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    const bool started = pid > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return started ? pid : -1;
  }

  void Plant(const fs::path& path) { std::ofstream(path) << "not to be removed"; }

  xxj::testing::TestPrefix prefix_;
  xxj::testing::TapMachine tap_;
  const fs::path temp_ = prefix_.Path() / "tmp";
  const fs::path folder_ = prefix_.DriveC() / "dek";
  std::optional<std::string> oldTemp_;
};

TEST_F(KilledRuns, LeaveNothingOnceTheNextRunHasOpenedAndSaved) {
  LibraryBuilder builder;
  for (int id = 1; id <= kRows; ++id) builder.Add("TXXJ", PriceRow(id, 2024, id));
  builder.Add("TGLJZM", Item(1, "A")).Write(tap_, kLibrary);
  const std::string original = ReadBytes(tap_, kLibrary);

  // What must stay: files of a run that is still at work, and files that are
  // not ours although their names look alike.
  const xxj::testing::WaitingChild running;
  const std::string live = std::to_string(running.Pid());
  const std::string ended = std::to_string(xxj::testing::EndedProcessId());
  const std::string guid = "{0123ABCD-4567-89EF-0123-456789ABCDEF}";
  const std::vector<std::string> keptInTemp = {
      "xxjwork-" + live + "-" + guid,
      "xxjwork-" + live + "-" + guid + ".xxjcopy-" + live + "-Ab12Cd",
      "xxjwork-" + ended + "-" + guid + ".bak",
      "xxjwork-" + ended + "-{not-a-guid}",
      "xxjwork-0" + ended + "-" + guid,
      guid,
  };
  const std::vector<std::string> keptBesideLibrary = {
      "a.Dek.saving-" + live,   "a.Dek.saving",          "a.Dek.saving-" + ended + "x",
      "a.Dek.xxjcopy-" + ended, "b.Dek.saving-" + ended,
  };
  for (const std::string& name : keptInTemp) Plant(temp_ / name);
  for (const std::string& name : keptBesideLibrary) Plant(folder_ / name);
  // A link named as a leftover of an ended run: neither it nor its target may go.
  const fs::path precious = prefix_.Path() / "precious.txt";
  Plant(precious);
  const std::string link = "xxjwork-" + ended + "-" + guid;
  fs::create_symlink(precious, temp_ / link);
  // Leftovers of an ended run, which the first run removes.
  Plant(temp_ / ("xxjwork-" + ended + "-{FEDCBA98-7654-3210-FEDC-BA9876543210}"));
  Plant(folder_ / ("a.Dek.saving-" + ended));
  std::set<std::string> expectedTemp(keptInTemp.begin(), keptInTemp.end());
  expectedTemp.insert(link);
  std::set<std::string> expectedBeside(keptBesideLibrary.begin(), keptBesideLibrary.end());
  expectedBeside.insert("a.Dek");

  // How long an uninterrupted run takes, and the library it saves.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = StartImport();
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  const std::string saved = ReadBytes(tap_, kLibrary);
  ASSERT_NE(saved, original);
  EXPECT_EQ(Entries(temp_), expectedTemp) << "the first run removes what ended runs left";
  EXPECT_EQ(Entries(folder_), expectedBeside);

  std::mt19937 random(20261212);
  int oldSeen = 0, newSeen = 0;
  int workingCopies = 0, saveFiles = 0, copies = 0, mostAtOnce = 0;
  for (int round = 0; round < kKills; ++round) {
    prefix_.WriteFile("dek/a.Dek", original);
    pid = StartImport();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, runTime)(random)));
    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    const std::string now = ReadBytes(tap_, kLibrary);
    ASSERT_TRUE(now == original || now == saved) << "round " << round << ": a half-written library";
    (now == original ? oldSeen : newSeen)++;
    int atOnce = 0;
    for (const std::string& name : Entries(temp_)) {
      if (expectedTemp.count(name) != 0) continue;
      (Contains(name, ".xxjcopy-") ? copies : workingCopies)++;
      ++atOnce;
    }
    for (const std::string& name : Entries(folder_)) {
      if (expectedBeside.count(name) != 0) continue;
      (Contains(name, ".xxjcopy-") ? copies : saveFiles)++;
      ++atOnce;
    }
    mostAtOnce = std::max(mostAtOnce, atOnce);
  }
  // The kills fell inside the work, not all before or after it: both states
  // were seen and killed runs did leave files behind for the cleanup.
  EXPECT_GT(oldSeen, 0);
  EXPECT_GT(newSeen, 0);
  EXPECT_GT(workingCopies + saveFiles, 0);
  const auto leftovers = [&] {
    return Entries(temp_).size() + Entries(folder_).size() - expectedTemp.size() -
           expectedBeside.size();
  };
  const size_t afterLastKill = leftovers();
  // However the last kill fell, the next run has something to remove.
  Plant(temp_ / ("xxjwork-" + ended + "-{00000000-1111-4222-8333-444444444444}"));
  Plant(folder_ / ("a.Dek.saving-" + ended + ".xxjcopy-" + ended + "-Zz09Yy"));
  const size_t leftBehind = leftovers();

  tap_.traces.clear();
  Import(1);
  const size_t remaining = leftovers();
  EXPECT_EQ(Entries(temp_), expectedTemp);
  EXPECT_EQ(Entries(folder_), expectedBeside);
  EXPECT_TRUE(fs::exists(precious));
  const size_t traced = std::count_if(tap_.traces.begin(), tap_.traces.end(), [](const auto& line) {
    return line.rfind("删除遗留文件：", 0) == 0;
  });
  EXPECT_EQ(traced, leftBehind) << "one trace line per file removed";

  // The library holds one whole state: the last run's over the original or
  // over the one saved by a killed run.
  TDekProject check(tap_, nullptr);
  check.Open(kLibrary);
  const TDekObjList& prices = *check.GetTXXJs();
  ASSERT_EQ(prices.Count(), kRows);
  const double offset = prices.At<TDek_TXXJ>(0)->GetFloatValue(TDek_TXXJ::JAN) -
                        prices.At<TDek_TXXJ>(0)->GetIntValue(TDek_TXXJ::ID);
  EXPECT_TRUE(offset == 1 || offset == 1001) << offset;
  for (int i = 0; i < kRows; ++i) {
    const auto* row = prices.At<TDek_TXXJ>(i);
    ASSERT_EQ(row->GetFloatValue(TDek_TXXJ::JAN), row->GetIntValue(TDek_TXXJ::ID) + offset) << i;
  }
  std::cout << kKills << " runs killed at random moments of open and save (a run takes "
            << runTime / 1000 << " ms): " << oldSeen << " left the old library, " << newSeen
            << " the new one; left behind and removed by the next run: " << workingCopies
            << " working copies, " << saveFiles << " save files, " << copies
            << " copies in progress (at most " << mostAtOnce << " at once, " << afterLastKill
            << " after the last kill); after the next open and save: " << remaining << "\n";
}

}  // namespace
}  // namespace xxj
