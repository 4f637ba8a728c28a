// A save that fails or is cut short must leave the library as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "filedb/VelDatabase.h"
#include "quota/DekProject.h"
#include "quota/ProjectTestSupport.h"
#include "quota/SafeSaveFixture.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/Leftovers.h"
#include "testutil/ErrorText.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

using testing::Dictionary;
using testing::ErrorOf;
using testing::Item;
using testing::LibraryBuilder;
using testing::PriceRow;
using testing::ReadBytes;
using testing::SafeSaveTest;
using testing::Version;

TEST_F(SafeSaveTest, EveryFailingWriteStepLeavesTheLibraryUnchangedAndReachesTheCaller) {
  BuildLibrary(200);
  // A clean save first, to learn its steps and its result.
  std::vector<std::string> steps;
  std::string saved;
  {
    TDekProject project(tap_, nullptr);
    ChangePrices(project, 1000);
    tap_.counting = true;
    project.Save();
    tap_.counting = false;
    steps = tap_.steps;
    // The last step refreshes the working copy, after the library was replaced.
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "copy " + project.WorkingCopy());
    saved = ReadBytes(tap_, kLibrary);
  }
  ASSERT_NE(saved, original_);
  int failures = 0;
  for (int failAt = 1; failAt < static_cast<int>(steps.size()); ++failAt) {
    RestoreOriginal();
    tap_.steps.clear();
    tap_.traces.clear();
    TDekProject project(tap_, nullptr);
    ChangePrices(project, 1000);
    tap_.failAt = failAt;
    tap_.counting = true;
    try {
      project.Save();
      ADD_FAILURE() << "save went through with step " << failAt
                    << " failing: " << steps[failAt - 1];
    } catch (const Exception&) {
      ++failures;
    }
    tap_.counting = false;
    tap_.failAt = 0;
    EXPECT_EQ(ReadBytes(tap_, kLibrary), original_)
        << "step " << failAt << ": " << steps[failAt - 1];
    EXPECT_FALSE(tap_.FileExists(PendingSavePath(tap_, kLibrary))) << "step " << failAt;
    EXPECT_TRUE(project.Modified());
    bool traced = false;
    for (const std::string& line : tap_.traces)
      traced = traced || line.rfind("TDekProject.Save Err: ", 0) == 0;
    EXPECT_TRUE(traced) << "step " << failAt;
  }
  EXPECT_EQ(failures, static_cast<int>(steps.size()) - 1);

  // Only refreshing the working copy may fail without failing the save.
  RestoreOriginal();
  tap_.steps.clear();
  TDekProject project(tap_, nullptr);
  ChangePrices(project, 1000);
  tap_.failAt = static_cast<int>(steps.size());
  tap_.counting = true;
  EXPECT_NO_THROW(project.Save());
  tap_.counting = false;
  EXPECT_EQ(ReadBytes(tap_, kLibrary), saved);
}

// A table that does not read (damaged here) keeps its stored bytes through a
// save; rows added to its empty list would replace what it holds, so such a
// save fails and the library stays as it was.
TEST_F(SafeSaveTest, ATableThatDoesNotReadIsKeptAsItWasStored) {
  LibraryBuilder()
      .Add("TGLJZM", Item(1, "A"))
      .Add("TXXJ", PriceRow(1, 2024, 10))
      .Add("TXXJ", PriceRow(2, 2024, 20))
      .Write(tap_, kLibrary);
  std::string damaged;
  {
    TFileDB db(tap_, kLibrary);
    const int index = db.IndexOfTable("TXXJ");
    std::string bytes = ReadBytes(tap_, kLibrary);
    bytes[db.TableOffset(index)] ^= 0x55;  // the blob's magic number
    damaged = bytes.substr(db.TableOffset(index), db.TableSize(index));
    prefix_.WriteFile("dek/a.Dek", bytes);
  }
  {
    TDekProject project(tap_, nullptr);
    project.Open(kLibrary);
    EXPECT_EQ(project.GetTXXJs()->Count(), 0);
    EXPECT_TRUE(project.TableUnreadable("txxj"));
    project.GetTGLJZMs()->At<TDek_TGLJZM>(0)->SetStrValue(TDek_TGLJZM::ZMBH, "B");
    project.SetModified(true);
    project.Save();
  }
  EXPECT_TRUE(Traced("无法读取表：TXXJ，保存时按原样保留"));
  EXPECT_TRUE(Traced("原样保存无法读取的表：TXXJ"));
  {
    TFileDB db(tap_, kLibrary);
    const int index = db.IndexOfTable("TXXJ");
    ASSERT_GE(index, 0);
    EXPECT_TRUE(ReadBytes(tap_, kLibrary).substr(db.TableOffset(index), db.TableSize(index)) ==
                damaged);
  }
  TDekProject saved(tap_, nullptr);
  saved.Open(kLibrary);
  EXPECT_EQ(saved.GetTGLJZMs()->At<TDek_TGLJZM>(0)->GetStrValue(TDek_TGLJZM::ZMBH), "B");

  const std::string before = ReadBytes(tap_, kLibrary);
  TDekProject adding(tap_, nullptr);
  adding.Open(kLibrary);
  adding.GetTXXJs()->AddObj(std::unique_ptr<TCustomObject>(PriceRow(3, 2025, 30).release()));
  adding.SetModified(true);
  const std::string error = ErrorOf([&] { adding.Save(); });
  EXPECT_NE(error.find("TXXJ"), std::string::npos) << error;
  EXPECT_TRUE(ReadBytes(tap_, kLibrary) == before);
  EXPECT_EQ(FolderEntries("dek"), std::vector<std::string>{"a.Dek"});
}

// Without its working copy a project cannot know the tables it has not read:
// the save fails before anything is written.
TEST_F(SafeSaveTest, AMissingWorkingCopyFailsTheSaveAndLeavesTheLibrary) {
  BuildLibrary(20);
  TDekProject project(tap_, nullptr);
  ChangePrices(project, 1000);
  ASSERT_TRUE(tap_.DeleteFile(project.WorkingCopy()));
  const std::string error = ErrorOf([&] { project.Save(); });
  // Named as the user knows it: a file of the temporary folder by its Linux
  // path on Linux.
  EXPECT_NE(error.find(NameInMessages(tap_, project.WorkingCopy())), std::string::npos) << error;
  EXPECT_TRUE(ReadBytes(tap_, kLibrary) == original_);
  EXPECT_TRUE(project.Modified());
  EXPECT_EQ(FolderEntries("dek"), std::vector<std::string>{"a.Dek"});
  // A table read now would come out empty: that is an error too.
  EXPECT_THROW(project.GetTGLJZMs(), Exception);
}

// Two writers of one library: an import that opened it, and someone who
// wrote it after that (another installer's save, the host program writing in
// place). The import's save must not replace their library with its own
// working copy: the library keeps the other writer's bytes and the error
// says why. A project that saves twice with nobody in between saves both
// times.
TEST_F(SafeSaveTest, ALibraryChangedSinceItWasOpenedIsNotReplaced) {
  const struct {
    const char* writer;
    std::function<void()> write;
  } writers[] = {
      {"another project's save",
       [this] {
         TDekProject other(tap_, nullptr);
         ChangePrices(other, 7);
         other.Save();
       }},
      {"a byte written in place",
       [this] {
         std::string bytes = ReadBytes(tap_, kLibrary);
         bytes[bytes.size() / 2] ^= 0x01;
         prefix_.WriteFile("dek/a.Dek", bytes);
       }},
  };
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.writer);
    BuildLibrary(50);
    TDekProject project(tap_, nullptr);
    ChangePrices(project, 1000);
    writer.write();
    const std::string theirs = ReadBytes(tap_, kLibrary);
    ASSERT_NE(theirs, original_);
    try {
      project.Save();
      ADD_FAILURE() << "the save replaced a library someone else had written";
    } catch (const ELibraryChanged& error) {
      EXPECT_NE(error.Message().find(kLibrary), std::string::npos) << Utf8FromGbk(error.Message());
    }
    EXPECT_TRUE(ReadBytes(tap_, kLibrary) == theirs);
    EXPECT_TRUE(project.Modified());
    EXPECT_EQ(FolderEntries("dek"), std::vector<std::string>{"a.Dek"});
  }

  BuildLibrary(50);
  TDekProject alone(tap_, nullptr);
  ChangePrices(alone, 1);
  alone.Save();
  alone.GetTXXJs()->At<TDek_TXXJ>(0)->SetFloatValue(TDek_TXXJ::JAN, 99);
  alone.SetModified(true);
  EXPECT_NO_THROW(alone.Save());
}

// A library with a second hard link is saved under the name it was opened
// by; the other name keeps the old library.
TEST_F(SafeSaveTest, AHardLinkedLibraryIsSavedAloneAndItsOtherNameKeepsTheOld) {
  BuildLibrary(20);
  std::filesystem::create_hard_link(prefix_.DriveC() / "dek" / "a.Dek",
                                    prefix_.DriveC() / "dek" / "b.Dek");
  {
    TDekProject project(tap_, nullptr);
    project.Open(kLibrary);
    project.GetTXXJs()->At<TDek_TXXJ>(0)->SetFloatValue(TDek_TXXJ::JAN, 4321);
    project.SetModified(true);
    project.Save();
  }
  TDekProject saved(tap_, nullptr);
  saved.Open(kLibrary);
  EXPECT_EQ(saved.GetTXXJs()->At<TDek_TXXJ>(0)->GetFloatValue(TDek_TXXJ::JAN), 4321);
  EXPECT_TRUE(ReadBytes(tap_, "C:\\dek\\b.Dek") == original_);
  EXPECT_EQ(FolderEntries("dek"), (std::vector<std::string>{"a.Dek", "b.Dek"}));
}

// "昞" is 0x95 0x5C in GBK: its second byte is "\", which must not split the
// library's path, neither for the save nor for the region side files.
TEST_F(SafeSaveTest, ANameWhoseSecondByteIsABackslashStaysWhole) {
  const std::string library = "C:\\dek\\" + Gbk("昞") + ".Dek";
  ASSERT_EQ(Gbk("昞"), "\x95\x5C");
  LibraryBuilder()
      .Add("TVersion", Version(7))
      .Add("TZD", Dictionary(21, 1, Gbk("深圳")))
      .Add("TXXJ", PriceRow(1, 2024, 10))
      .Write(tap_, library);
  TDekProject project(tap_, nullptr);
  project.Open(library);
  EXPECT_EQ(project.RegionSideFile(1), "C:\\dek\\" + Gbk("价目表\\深圳_7.dq"));
  project.GetTXXJs()->At<TDek_TXXJ>(0)->SetFloatValue(TDek_TXXJ::JAN, 11);
  project.SetModified(true);
  EXPECT_NO_THROW(project.Save());
  TDekProject saved(tap_, nullptr);
  saved.Open(library);
  EXPECT_EQ(saved.GetTXXJs()->At<TDek_TXXJ>(0)->GetFloatValue(TDek_TXXJ::JAN), 11);
}

}  // namespace
}  // namespace xxj
