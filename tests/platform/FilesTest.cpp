/*
 * Tests Machine's file operations directly: OpenFile with an access, a share mask and a
 * disposition, which returns a FileHandle or null with a reason, plus attributes, copy, move,
 * delete, folder creation and FindFiles. Every path is a C: path on the test prefix, and spellings
 * differing only in case reach the same file. The fixture's Open forwards to the machine, and
 * Content and Entries read the host folder under drive_c, so each result is checked against the
 * real disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/Machine.h"
#include "platform/OsReasons.h"
#include "support/base/TextEncoding.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::TestPrefix;

class MachineFiles : public ::testing::Test {
 protected:
  std::unique_ptr<FileHandle> Open(const std::string& path, FileAccess access, uint32_t share,
                                   FileDisposition disposition, std::string* error = nullptr) {
    return machine.OpenFile(path, access, share, disposition, error);
  }
  std::string Content(const std::string& relative) {
    return TempFolder::ReadFile(prefix.DriveC() / relative);
  }
  std::set<std::string> Entries(const std::string& relative) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(prefix.DriveC() / relative)) {
      // The UTF-8 bytes are copied into std::string so that non-ASCII names compare with the
      // literal sets in the tests.
      const std::u8string name = entry.path().filename().u8string();
      names.insert(std::string(name.begin(), name.end()));
    }
    return names;
  }

  TestPrefix prefix;
  // Bound after prefix is built; the member order must stay prefix first.
  Machine& machine = prefix.GetMachine();
};

// Ten bytes are written; seeking -4 from the end gives 6, so reading 8 returns only "6789" and a
// second read returns 0. Cutting at 3 leaves "012", and setting the end at 5 grows the file with
// two zero bytes.
TEST_F(MachineFiles, ReadsWritesSeeksAndCutsAFile) {
  auto file = Open("C:\\data.bin", FileAccess::ReadWrite, kShareNone, FileDisposition::CreateNew);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Write("0123456789", 10), 10);
  EXPECT_EQ(file->Size(), 10);
  EXPECT_EQ(file->Seek(-4, SeekOrigin::End), 6);
  char buffer[8] = {};
  EXPECT_EQ(file->Read(buffer, 8), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(file->Read(buffer, 8), 0);
  EXPECT_EQ(file->Seek(3, SeekOrigin::Begin), 3);
  EXPECT_TRUE(file->SetEndOfFile());
  EXPECT_EQ(file->Size(), 3);
  EXPECT_EQ(file->Seek(5, SeekOrigin::Begin), 5);
  EXPECT_TRUE(file->SetEndOfFile());  // extends with zeros
  EXPECT_TRUE(file->Flush());
  file.reset();
  EXPECT_EQ(Content("data.bin"), std::string("012\0\0", 5));
}

// Each case has its own file so that no case sees another's leftover. A refused open also sets the
// error text, and a successful one leaves it empty.
TEST_F(MachineFiles, DispositionsCreateTruncateOrRefuse) {
  const struct {
    bool exists;
    FileDisposition disposition;
    bool opens;
    const char* contentAfter;  // nullptr: no file
  } cases[] = {
      {false, FileDisposition::OpenExisting, false, nullptr},
      {true, FileDisposition::OpenExisting, true, "old"},
      {false, FileDisposition::CreateNew, true, ""},
      {true, FileDisposition::CreateNew, false, "old"},
      {false, FileDisposition::CreateAlways, true, ""},
      {true, FileDisposition::CreateAlways, true, ""},
      {false, FileDisposition::OpenAlways, true, ""},
      {true, FileDisposition::OpenAlways, true, "old"},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string name = "case" + std::to_string(i++) + ".txt";
    if (c.exists) prefix.WriteFile(name, "old");
    std::string error;
    auto file = Open("C:\\" + name, FileAccess::ReadWrite, kShareNone, c.disposition, &error);
    EXPECT_EQ(file != nullptr, c.opens) << name;
    EXPECT_EQ(error.empty(), c.opens) << name << ": " << error;
    file.reset();
    EXPECT_EQ(fs::exists(prefix.DriveC() / name), c.contentAfter != nullptr) << name;
    if (c.contentAfter != nullptr) {
      EXPECT_EQ(Content(name), c.contentAfter) << name;
    }
  }
  // CreateAlways does not create a missing parent folder, and a folder cannot be opened as a file.
  EXPECT_EQ(Open("C:\\missing\\new.txt", FileAccess::ReadWrite, kShareNone,
                 FileDisposition::CreateAlways),
            nullptr);
  fs::create_directory(prefix.DriveC() / "folder");
  EXPECT_EQ(Open("C:\\folder", FileAccess::Read, kShareReadWrite, FileDisposition::OpenExisting),
            nullptr);
}

// A second open succeeds only when each handle's share mask admits the other's access. For
// example, first ReadWrite/shareRead and second Read/shareRead is refused, because the second does
// not share the first's writing. Both handles are released at the end of each iteration.
TEST_F(MachineFiles, SharingModesAmongOpenHandles) {
  prefix.WriteFile("shared.dek", "data");
  const struct {
    FileAccess firstAccess;
    uint32_t firstShare;
    FileAccess secondAccess;
    uint32_t secondShare;
    bool allowed;
  } cases[] = {
      {FileAccess::Read, kShareRead, FileAccess::Read, kShareRead, true},
      {FileAccess::Read, kShareRead, FileAccess::ReadWrite, kShareReadWrite, false},
      {FileAccess::Read, kShareNone, FileAccess::Read, kShareReadWrite, false},
      {FileAccess::ReadWrite, kShareRead, FileAccess::Read, kShareReadWrite, true},
      {FileAccess::ReadWrite, kShareRead, FileAccess::Read, kShareRead, false},
      {FileAccess::ReadWrite, kShareReadWrite, FileAccess::ReadWrite, kShareReadWrite, true},
      {FileAccess::Write, kShareWrite, FileAccess::Write, kShareWrite, true},
      {FileAccess::Write, kShareWrite, FileAccess::Read, kShareReadWrite, false},
  };
  for (const auto& c : cases) {
    auto first = Open("C:\\shared.dek", c.firstAccess, c.firstShare, FileDisposition::OpenExisting);
    ASSERT_NE(first, nullptr);
    std::string error;
    // Another spelling of the same file is the same file.
    auto second = Open("C:\\SHARED.DEK", c.secondAccess, c.secondShare,
                       FileDisposition::OpenExisting, &error);
    EXPECT_EQ(second != nullptr, c.allowed) << &c - cases;
    if (!c.allowed) {
      EXPECT_EQ(error, OsReasonText(OsFailure::InUse));
    }
  }
  // A refused CreateAlways leaves the file as it was.
  {
    // A reader sharing only reading blocks a read-write CreateAlways, which must not truncate the
    // file on refusal.
    auto reader =
        Open("C:\\shared.dek", FileAccess::Read, kShareRead, FileDisposition::OpenExisting);
    EXPECT_EQ(Open("C:\\shared.dek", FileAccess::ReadWrite, kShareReadWrite,
                   FileDisposition::CreateAlways),
              nullptr);
    EXPECT_EQ(Content("shared.dek"), "data");
  }
  // Closing the holder releases the file.
  EXPECT_NE(
      Open("C:\\shared.dek", FileAccess::ReadWrite, kShareNone, FileDisposition::OpenExisting),
      nullptr);
}

TEST_F(MachineFiles, ReadOnlyFilesRefuseWritingAndDeletion) {
  prefix.WriteFile("ro.dek", "keep");
  // Setting read-only also reports the archive bit, as a plain file does.
  ASSERT_TRUE(machine.SetFileAttributes("C:\\ro.dek", kFileAttributeReadOnly));
  EXPECT_EQ(machine.GetFileAttributes("C:\\ro.dek"),
            kFileAttributeReadOnly | kFileAttributeArchive);
  std::string error;
  EXPECT_EQ(Open("C:\\ro.dek", FileAccess::ReadWrite, kShareReadWrite,
                 FileDisposition::OpenExisting, &error),
            nullptr);
  EXPECT_EQ(error, OsReasonText(OsFailure::ReadOnlyFile));
  EXPECT_EQ(Open("C:\\ro.dek", FileAccess::Write, kShareReadWrite, FileDisposition::CreateAlways),
            nullptr);
  EXPECT_NE(Open("C:\\ro.dek", FileAccess::Read, kShareReadWrite, FileDisposition::OpenExisting),
            nullptr);
  EXPECT_FALSE(machine.DeleteFile("C:\\ro.dek"));
  EXPECT_EQ(Content("ro.dek"), "keep");

  // Normal clears read-only, leaving the archive bit only, after which writing and deleting
  // succeed.
  ASSERT_TRUE(machine.SetFileAttributes("C:\\ro.dek", kFileAttributeNormal));
  EXPECT_EQ(machine.GetFileAttributes("C:\\ro.dek"), kFileAttributeArchive);
  EXPECT_NE(Open("C:\\ro.dek", FileAccess::ReadWrite, kShareNone, FileDisposition::OpenExisting),
            nullptr);
  EXPECT_TRUE(machine.DeleteFile("C:\\ro.dek"));
  EXPECT_FALSE(fs::exists(prefix.DriveC() / "ro.dek"));
}

TEST_F(MachineFiles, AttributesOfFoldersFilesAndMissingPaths) {
  prefix.WriteFile("dir/a.txt", "");
  EXPECT_EQ(machine.GetFileAttributes("C:\\dir"), kFileAttributeDirectory);
  EXPECT_EQ(machine.GetFileAttributes("C:\\DIR\\A.TXT"), kFileAttributeArchive);
  EXPECT_EQ(machine.GetFileAttributes("C:\\dir\\none.txt"), kInvalidFileAttributes);
  EXPECT_FALSE(machine.SetFileAttributes("C:\\dir\\none.txt", kFileAttributeNormal));
  // Read-only means nothing for a folder.
  EXPECT_TRUE(machine.SetFileAttributes("C:\\dir", kFileAttributeReadOnly));
  EXPECT_EQ(machine.GetFileAttributes("C:\\dir"), kFileAttributeDirectory);
}

// Both copies behave alike; only whether they wait for the disk differs.
TEST_F(MachineFiles, CopyReplacesWholeOrNothing) {
  using Copy = bool (Machine::*)(const std::string&, const std::string&, bool, std::string*);
  // Both copy methods run the same steps. Each pass rewrites a.dek and b.dek and ends by deleting
  // c.dek, so the second pass starts from the same files.
  for (const Copy copy : {&Machine::CopyFile, &Machine::CopyFileUnflushed}) {
    const auto Copied = [&](const std::string& from, const std::string& to, bool failIfExists) {
      return (machine.*copy)(from, to, failIfExists, nullptr);
    };
    prefix.WriteFile("lib/a.dek", "new content");
    prefix.WriteFile("lib/b.dek", "old");
    // With failIfExists set, an existing target is refused and left as it was.
    EXPECT_FALSE(Copied("C:\\lib\\a.dek", "C:\\lib\\b.dek", true));
    EXPECT_EQ(Content("lib/b.dek"), "old");
    EXPECT_TRUE(Copied("C:\\LIB\\A.DEK", "C:\\lib\\B.dek", false));
    EXPECT_EQ(Content("lib/b.dek"), "new content");
    EXPECT_TRUE(Copied("C:\\lib\\a.dek", "C:\\lib\\c.dek", true));
    EXPECT_EQ(Content("lib/c.dek"), "new content");
    // A failed copy says why, in the words of the user's messages.
    std::string reason;
    EXPECT_FALSE((machine.*copy)("C:\\lib\\missing.dek", "C:\\lib\\d.dek", false, &reason));
    EXPECT_EQ(reason, OsReasonText(OsFailure::NotFound));
    {
      auto holder =
          Open("C:\\lib\\b.dek", FileAccess::Read, kShareRead, FileDisposition::OpenExisting);
      // The target is held open with read sharing only, so replacing it is refused.
      EXPECT_FALSE(Copied("C:\\lib\\a.dek", "C:\\lib\\b.dek", false));
    }
    machine.SetFileAttributes("C:\\lib\\c.dek", kFileAttributeReadOnly);
    EXPECT_FALSE((machine.*copy)("C:\\lib\\b.dek", "C:\\lib\\c.dek", false, &reason));
    EXPECT_EQ(reason, OsReasonText(OsFailure::ReadOnlyFile));
    // After the failed copies, only the three files remain: no d.dek and no partial file are left
    // behind.
    EXPECT_EQ(Entries("lib"), (std::set<std::string>{"a.dek", "b.dek", "c.dek"}));
    // Read-only is cleared first, since DeleteFile refuses a read-only file.
    machine.SetFileAttributes("C:\\lib\\c.dek", kFileAttributeNormal);
    machine.DeleteFile("C:\\lib\\c.dek");
  }
}

TEST_F(MachineFiles, MoveRenamesWithOrWithoutReplacing) {
  prefix.WriteFile("a.tmp", "fresh");
  prefix.WriteFile("a.dek", "stale");
  // Without the replace flag, an existing target blocks the rename.
  EXPECT_FALSE(machine.MoveFile("C:\\a.tmp", "C:\\a.dek", false));
  EXPECT_EQ(Content("a.dek"), "stale");
  {
    auto holder =
        Open("C:\\a.tmp", FileAccess::Read, kShareReadWrite, FileDisposition::OpenExisting);
    EXPECT_FALSE(machine.MoveFile("C:\\a.tmp", "C:\\a.dek", true));
  }
  // The target differs only in case from a.dek, so it replaces that file rather than making a
  // second one.
  EXPECT_TRUE(machine.MoveFile("C:\\a.tmp", "C:\\A.DEK", true));
  EXPECT_FALSE(fs::exists(prefix.DriveC() / "a.tmp"));
  EXPECT_EQ(Content("a.dek"), "fresh");
  EXPECT_TRUE(machine.MoveFile("C:\\a.dek", "C:\\b.dek", false));
  EXPECT_TRUE(machine.FlushDirectory("C:\\"));
  // a.dek was already moved away, so moving it again fails.
  EXPECT_FALSE(machine.MoveFile("C:\\a.dek", "C:\\c.dek", true));
}

// A file held open cannot be deleted, DeleteFile refuses a folder, and RemoveDirectory refuses a
// folder that is not empty. Once the file is gone, a second delete fails and the folder can be
// removed.
TEST_F(MachineFiles, DeleteRefusesOpenFilesAndFolders) {
  prefix.WriteFile("d/x.txt", "");
  {
    auto holder =
        Open("C:\\d\\x.txt", FileAccess::Read, kShareReadWrite, FileDisposition::OpenExisting);
    EXPECT_FALSE(machine.DeleteFile("C:\\d\\x.txt"));
  }
  EXPECT_FALSE(machine.DeleteFile("C:\\d"));
  EXPECT_FALSE(machine.RemoveDirectory("C:\\d"));  // not empty
  EXPECT_TRUE(machine.DeleteFile("C:\\D\\X.TXT"));
  EXPECT_FALSE(machine.DeleteFile("C:\\d\\x.txt"));
  EXPECT_TRUE(machine.RemoveDirectory("C:\\d"));
}

TEST_F(MachineFiles, ForceDirectoriesCreatesMissingPartsUnderExistingOnes) {
  fs::create_directories(prefix.DriveC() / "xxjInstal");
  // The GBK path spells the existing xxjInstal in upper case and ends with a backslash. Entries
  // shows that the existing folder was reused rather than a second one made.
  EXPECT_TRUE(machine.ForceDirectories(Gbk("C:\\XXJINSTAL\\深圳\\定额库\\")));
  EXPECT_TRUE(fs::is_directory(prefix.DriveC() / testing::Utf8Path("xxjInstal/深圳/定额库")));
  EXPECT_EQ(Entries("xxjInstal"), (std::set<std::string>{"深圳"}));
  EXPECT_TRUE(machine.ForceDirectories(Gbk("C:\\xxjInstal\\深圳")));  // already there
  prefix.WriteFile("file", "");
  // A part of the path that is a file makes ForceDirectories fail, and CreateDirectory neither
  // accepts an existing folder nor makes a missing parent.
  EXPECT_FALSE(machine.ForceDirectories("C:\\file\\sub"));
  EXPECT_TRUE(machine.CreateDirectory("C:\\one"));
  EXPECT_FALSE(machine.CreateDirectory("C:\\one"));
  EXPECT_FALSE(machine.CreateDirectory("C:\\two\\three"));
}

TEST_F(MachineFiles, FindFilesMatchesWildcardsWithoutCase) {
  for (const char* name : {"a.dek", "B.DEK", "c.dek.bak", "noext", "深圳.Dek"}) {
    prefix.WriteFile(std::string("lib/") + name, "12345");
  }
  fs::create_directory(prefix.DriveC() / "lib/sub");
  const auto names = [&](const std::string& pattern) {
    std::set<std::string> result;
    // FindFiles returns GBK names, converted here to UTF-8 for the comparisons.
    for (const FindData& data : machine.FindFiles(pattern)) result.insert(Utf8FromGbk(data.name));
    return result;
  };
  // "*.Dek" matches without case but not c.dek.bak, whose extension is .bak.
  EXPECT_EQ(names("C:\\LIB\\*.Dek"), (std::set<std::string>{"a.dek", "B.DEK", "深圳.Dek"}));
  EXPECT_EQ(names("C:\\lib\\*.*"), (std::set<std::string>{".", "..", "a.dek", "B.DEK", "c.dek.bak",
                                                          "noext", "sub", "深圳.Dek"}));
  EXPECT_EQ(names("C:\\lib\\?.dek"), (std::set<std::string>{"a.dek", "B.DEK"}));
  EXPECT_EQ(names("C:\\lib\\??.dek"), (std::set<std::string>{"深圳.Dek"}));
  EXPECT_EQ(names("C:\\lib\\noext.*"), (std::set<std::string>{"noext"}));
  EXPECT_TRUE(names("C:\\missing\\*.*").empty());
  const std::set<std::string> root = names("C:\\*");
  EXPECT_TRUE(root.count("lib"));
  EXPECT_FALSE(root.count(".") || root.count(".."));  // no dots at a drive's root

  // Folders, including . and .., report only Directory; files report Archive and their size of 5
  // bytes.
  for (const FindData& data : machine.FindFiles("C:\\lib\\*")) {
    if (data.name == "sub" || data.name == "." || data.name == "..") {
      EXPECT_EQ(data.attributes, kFileAttributeDirectory) << data.name;
    } else {
      EXPECT_EQ(data.attributes, kFileAttributeArchive) << data.name;
      EXPECT_EQ(data.size, 5) << data.name;
    }
  }
}

}  // namespace
}  // namespace xxj
