/*
 * Tests TFileStream, a stream over a file reached through a Machine by a C: path, and
 * DecodeFileMode, which splits a mode word into access, share mask and disposition. A stream opens
 * in its constructor, and failures throw exceptions whose message names the path and the reason in
 * the user's language. BudgetedMachine wraps the prefix's machine with a byte budget so that a
 * full disk can be reproduced.
 */
#include "platform/FileStream.h"

#include <gtest/gtest.h>

#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "testutil/BudgetedFile.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

using testing::TempFolder;
using testing::TestPrefix;

// kFmCreate means read-write with no sharing, always created. A share-deny flag leaves sharing of
// the other access (deny write shares reading), and an open without a share flag, or with
// exclusive, shares nothing.
TEST(DecodeFileMode, MapsAccessAndSharing) {
  const struct {
    uint16_t mode;
    FileAccess access;
    uint32_t share;
    FileDisposition disposition;
  } cases[] = {
      {kFmCreate, FileAccess::ReadWrite, kShareNone, FileDisposition::CreateAlways},
      {kFmOpenRead, FileAccess::Read, kShareNone, FileDisposition::OpenExisting},
      {kFmOpenRead | kFmShareDenyWrite, FileAccess::Read, kShareRead,
       FileDisposition::OpenExisting},
      {kFmOpenWrite | kFmShareDenyRead, FileAccess::Write, kShareWrite,
       FileDisposition::OpenExisting},
      {kFmOpenReadWrite | kFmShareDenyNone, FileAccess::ReadWrite, kShareReadWrite,
       FileDisposition::OpenExisting},
      {kFmOpenReadWrite | kFmShareExclusive, FileAccess::ReadWrite, kShareNone,
       FileDisposition::OpenExisting},
  };
  for (const auto& c : cases) {
    const FileOpenRequest request = DecodeFileMode(c.mode);
    EXPECT_EQ(request.access, c.access) << c.mode;
    EXPECT_EQ(request.share, c.share) << c.mode;
    EXPECT_EQ(request.disposition, c.disposition) << c.mode;
  }
}

// Eleven bytes are written, then SetSize(6) cuts the file and pulls the position back to 6. The
// inner scope closes the stream so that the later open, by an upper-case spelling, finds the file
// free.
TEST(TFileStream, CreatesWritesAndReadsBack) {
  TestPrefix prefix;
  {
    TFileStream out(prefix.GetMachine(), "C:\\a.dek", kFmCreate);
    out.WriteBuffer("header+body", 11);
    out.SetSize(6);
    EXPECT_EQ(out.Size(), 6);
    EXPECT_EQ(out.Position(), 6);
    out.Flush();
  }
  EXPECT_EQ(TempFolder::ReadFile(prefix.DriveC() / "a.dek"), "header");
  TFileStream in(prefix.GetMachine(), "C:\\A.DEK", kFmOpenRead | kFmShareDenyWrite);
  char buffer[6];
  in.ReadBuffer(buffer, 6);
  EXPECT_EQ(std::string(buffer, 6), "header");
  // Only six bytes exist, so one more byte past the end throws, while Write on a read-only stream
  // returns 0 instead of throwing.
  EXPECT_THROW(in.ReadBuffer(buffer, 1), Exception);
  EXPECT_EQ(in.Write("x", 1), 0);  // opened for reading only
}

// A missing file gives EFOpenError. A read-only file refuses creation with EFCreateError and
// read-write opening with EFOpenError, and its content stays unchanged.
TEST(TFileStream, ErrorsNameTheFileAndTheReason) {
  TestPrefix prefix;
  try {
    TFileStream missing(prefix.GetMachine(), "C:\\lib\\none.dek",
                        kFmOpenReadWrite | kFmShareDenyNone);
    FAIL() << "opened a missing file";
  } catch (const EFOpenError& e) {
    // The OS's reason in the user's words, on Linux as on Windows.
    EXPECT_EQ(e.Message(), Gbk("无法打开文件C:\\lib\\none.dek：文件或文件夹不存在"))
        << Utf8FromGbk(e.Message());
  }
  prefix.WriteFile("ro.dek", "x");
  prefix.GetMachine().SetFileAttributes("C:\\ro.dek", kFileAttributeReadOnly);
  EXPECT_THROW(TFileStream(prefix.GetMachine(), "C:\\ro.dek", kFmCreate), EFCreateError);
  EXPECT_THROW(TFileStream(prefix.GetMachine(), "C:\\ro.dek", kFmOpenReadWrite | kFmShareDenyNone),
               EFOpenError);
  EXPECT_EQ(TempFolder::ReadFile(prefix.DriveC() / "ro.dek"), "x");

  // A stream opened with kFmCreate shares nothing, so even a share-everything read of the same
  // file is refused.
  TFileStream holder(prefix.GetMachine(), "C:\\other.dek", kFmCreate);  // exclusive
  EXPECT_THROW(TFileStream(prefix.GetMachine(), "C:\\other.dek", kFmOpenRead | kFmShareDenyNone),
               EFOpenError);
}

// A write that finds the disk full, and a read cut short, name the file and
// say what happened instead of a bare "Stream write error".
TEST(TFileStream, ShortWritesAndReadsNameTheFileAndTheReason) {
  // The budget of 4 bytes lets the 10-byte write fail part way, which must surface as the file's
  // disk-full message.
  TestPrefix prefix;
  int64_t budget = 4;
  testing::BudgetedMachine full(prefix.GetMachine(), budget);
  TFileStream out(full, "C:\\p.xxj", kFmCreate);
  try {
    out.WriteBuffer("price rows", 10);
    FAIL() << "wrote past a full disk";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), Gbk("无法写入文件C:\\p.xxj：磁盘空间不足")) << Utf8FromGbk(e.Message());
  }
  prefix.WriteFile("short.xxj", "abc");
  TFileStream in(prefix.GetMachine(), "C:\\short.xxj", kFmOpenRead);
  char buffer[8];
  try {
    // The file has 3 bytes and 8 are asked for; the short read throws a message naming the file.
    in.ReadBuffer(buffer, 8);
    FAIL() << "read past the end";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), Gbk("无法读取文件C:\\short.xxj：文件不完整"))
        << Utf8FromGbk(e.Message());
  }
}

}  // namespace
}  // namespace xxj
