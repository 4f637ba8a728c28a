/*
 * Checks TVelFile and TXxjFile, the package files: a 512-byte header record followed by entries,
 * each with an entry header, a name and stored or deflated data. Packages are created and read
 * through a Machine over a TestPrefix whose clock is held on 2019-12-31, and the raw bytes are
 * checked at fixed offsets, patched or cut. Version 1798 and up opens for both classes, while kind
 * 599 opens only as TVelFile. Failures throw Exception types whose messages name the file.
 * WriteEntry, ReadEntry and SkipEntry work on single entries in a stream, and GetWorkFolder
 * returns the documents folder or a fixed folder it creates.
 */
#include "package/uVelFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "filedb/MemStream.h"
#include "package/Adtg.h"
#include "package/Dataset.h"
#include "platform/Machine.h"
#include "support/base/DayNumber.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

using testing::TestPrefix;

const std::string kPath = "C:\\pkg\\prices.xxj";

// Reads two bytes at `at` in the machine's byte order.
uint16_t U16(const std::string& b, size_t at) {
  uint16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}
uint32_t U32(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A memory stream preloaded with bytes, used both as an entry source and as an extraction target.
// Bytes returns everything it holds.
class MemoryOf : public TMemStream {
 public:
  explicit MemoryOf(const std::string& bytes) { WriteBuffer(bytes.data(), bytes.size()); }
  std::string Bytes() { return std::string(reinterpret_cast<char*>(Memory()), Size()); }
};

// A machine whose clock stands still on the last day of 2019: what a package
// stamps does not depend on the day the test runs, nor on midnight passing.
class LastDayOf2019 : public MachineWrapper {
 public:
  using MachineWrapper::MachineWrapper;
  // A fixed day keeps the creation stamp equal to kToday and entry dates equal to
  // DosDateTime(2019, 12, 31).
  CalendarDay Today() override { return {2019, 12, 31}; }
};
const int32_t kToday = static_cast<int32_t>(DayNumber(2019, 12, 31));

class PackageFile : public ::testing::Test {
 protected:
  // Creates C:\pkg inside the prefix, the folder that kPath names.
  PackageFile() { std::filesystem::create_directories(prefix.DriveC() / "pkg"); }
  std::string Raw() { return testing::TempFolder::ReadFile(prefix.DriveC() / "pkg/prices.xxj"); }
  void WriteRaw(const std::string& bytes) { prefix.WriteFile("pkg/prices.xxj", bytes); }
  std::string Extract(TVelFile& file, int index) {
    // Extracts the entry at index into an empty memory stream and returns its bytes.
    MemoryOf out("");
    file.ExtractEntry(index, out);
    return out.Bytes();
  }
  // A package with entries TXXJ (deflated) and TGLJLX (stored).
  void MakeTwoEntries() {
    // The entries are added in order, so TXXJ gets index 0 and TGLJLX index 1.
    TXxjFile file(machine, kPath, kCreatePackage);
    MemoryOf txxj(kTxxj), lx(kLx);
    file.AddEntry(txxj, "TXXJ", true);
    file.AddEntry(lx, "TGLJLX", false);
  }

  TestPrefix prefix;
  // machine wraps prefix's machine, so prefix must be declared before it.
  LastDayOf2019 machine{prefix.GetMachine()};
  // 5006 bytes, nearly all alike, so deflating shrinks them.
  const std::string kTxxj = std::string(5000, 'x') + "prices";
  const std::string kLx = "LXID,ZMID";
};

TEST_F(PackageFile, HeaderRecordHasItsFixedLayout) {
  {
    TXxjFile file(machine, kPath, kCreatePackage);
    PackageHeader& h = file.Header();
    h.SetName(Gbk("深圳信息价"));
    h.SetRemark(Gbk("2019年12月"));
    h.SetLibraryId(102013);
    h.SetStartDate(43800);
    h.SetEndDate(43800 + 31);
    file.SaveHeader();
  }
  const std::string b = Raw();
  // A header-only file: version at 0, kind at 2, library id at 4, creation day at 8, name at
  // 12..61, remark at 62..461, start at 462, end at 466, then 42 zero bytes to 512.
  ASSERT_EQ(b.size(), 512u);
  EXPECT_EQ(U16(b, 0), 1798);
  EXPECT_EQ(U16(b, 2), 600);
  EXPECT_EQ(U32(b, 4), 102013u);
  // The creation day is the machine's today, not a value the test set.
  EXPECT_EQ(static_cast<int32_t>(U32(b, 8)), kToday);
  // 10 GBK bytes for five characters, then a NUL.
  EXPECT_EQ(b.substr(12, 11), Gbk("深圳信息价") + '\0');
  EXPECT_EQ(b.substr(62, 11), Gbk("2019年12月") + '\0');
  EXPECT_EQ(U32(b, 462), 43800u);
  EXPECT_EQ(U32(b, 466), 43831u);
  EXPECT_EQ(b.substr(470), std::string(42, '\0'));

  TXxjFile read(machine, kPath, kOpenReadShared);
  EXPECT_EQ(read.Header().Name(), Gbk("深圳信息价"));
  EXPECT_EQ(read.QuotaLibraryId(), 102013);
  EXPECT_EQ(read.StartDate(), 43800.0);
  EXPECT_EQ(read.EndDate(), 43831.0);
}

TEST_F(PackageFile, AcceptsVersionsFrom1798UnsignedAndOnlyKind600) {
  const struct {
    uint16_t version;
    uint16_t kind;
    bool velAccepts;
    bool xxjAccepts;
  } cases[] = {{1797, 600, false, false}, {1798, 600, true, true},   {2304, 600, true, true},
               {0x8000, 600, true, true}, {0xFFFF, 600, true, true}, {2304, 599, true, false}};
  for (const auto& c : cases) {
    std::string bytes(512, '\0');
    std::memcpy(&bytes[0], &c.version, 2);
    std::memcpy(&bytes[2], &c.kind, 2);
    WriteRaw(bytes);
    // TVelFile signals a rejection with EFOpenError, which the lambda turns into false.
    EXPECT_EQ(c.velAccepts, [&] {
      try {
        TVelFile f(machine, kPath, kOpenRead);
        return true;
      } catch (const EFOpenError&) {
        return false;
      }
    }()) << c.version;
    try {
      TXxjFile f(machine, kPath, kOpenRead);
      EXPECT_TRUE(c.xxjAccepts) << c.version << " " << c.kind;
    } catch (const EFOpenError& e) {
      EXPECT_FALSE(c.xxjAccepts) << c.version << " " << c.kind;
      // The rejection message names the file as given.
      EXPECT_EQ(e.Message(), Gbk("文件:\"") + kPath + Gbk("\"格式无效！"));
    }
  }
}

TEST_F(PackageFile, ShortFileKeepsTheFreshRecordBeyondItsEnd) {
  // The bytes 00 09 read as 0x0900, which is 2304.
  WriteRaw(std::string("\x00\x09", 2));  // Version 2304, nothing else
  TVelFile vel(machine, kPath, kOpenRead);
  EXPECT_EQ(vel.Header().Version(), 2304);
  // Fields beyond the file's end keep the fresh record's values, here the creation day taken from
  // today.
  EXPECT_EQ(vel.Header().Created(), kToday);
  EXPECT_EQ(vel.IndexOfEntry("TXXJ"), -1);
  // TXxjFile refuses the same short file.
  EXPECT_THROW(TXxjFile(machine, kPath, kOpenRead), EFOpenError);
}

TEST_F(PackageFile, OpenAndCreateFailuresNameTheFile) {
  try {
    TXxjFile f(machine, "C:\\pkg\\missing.xxj", kOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), Gbk("打开文件 C:\\pkg\\missing.xxj 失败！"));
  }
  try {
    TXxjFile f(machine, "C:\\nofolder\\a.xxj", kCreatePackage);
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), Gbk("无法创建文件 C:\\nofolder\\a.xxj！"));
  }
}

TEST_F(PackageFile, NameFieldReadsToNulOrAllFiftyBytes) {
  std::string bytes(512, '\0');
  // 06 07 is version 0x0706 = 1798, and 58 02 is kind 0x0258 = 600.
  bytes[0] = '\x06';
  bytes[1] = '\x07';
  bytes[2] = '\x58';
  bytes[3] = '\x02';
  std::memset(&bytes[12], 'N', 50);  // no NUL: Remark follows directly
  bytes[62] = 'R';
  WriteRaw(bytes);
  {
    TXxjFile f(machine, kPath, kOpenRead);
    // With no NUL, Name reads all 50 bytes and stops at the field's end, so the remark's R is not
    // part of it.
    EXPECT_EQ(f.Header().Name(), std::string(50, 'N'));
    EXPECT_EQ(f.Header().Remark(), "R");
  }
  // Cut after the lead byte of a double-byte character: the byte is kept.
  bytes.replace(12, 50, std::string(48, 'N') + "\xC9" + '\0');
  WriteRaw(bytes);
  TXxjFile f(machine, kPath, kOpenRead);
  EXPECT_EQ(f.Header().Name(), std::string(48, 'N') + "\xC9");
  // 50 characters are refused, since the field keeps room for a NUL and holds at most 49.
  EXPECT_THROW(f.Header().SetName(std::string(50, 'N')), Exception);
}

TEST_F(PackageFile, QuotaLibraryIdHidesIdsWithBit30) {
  TXxjFile f(machine, kPath, kCreatePackage);
  f.Header().SetLibraryId(102013);
  EXPECT_EQ(f.QuotaLibraryId(), 102013);
  // With bit 30 set, QuotaLibraryId reports -1 while LibraryId still returns the raw value.
  f.Header().SetLibraryId(0x40000000 | 102013);
  EXPECT_EQ(f.QuotaLibraryId(), -1);
  EXPECT_EQ(f.Header().LibraryId(), 0x40000000 | 102013);
}

TEST_F(PackageFile, EntryHeadersHoldSignatureMethodDateAndSizes) {
  MakeTwoEntries();
  const std::string b = Raw();
  // The date goes in the high 16 bits and the time in the low 16 bits.
  const uint32_t today = DosDateTime(2019, 12, 31);
  // TXXJ, deflated.
  EXPECT_EQ(b.substr(512, 4), "TS\x03\x04");
  // Flags, zero while the entry is live; DeleteEntry sets 0x80000000 here.
  EXPECT_EQ(U32(b, 516), 0u);
  // Method 8 is deflated; the stored entry below has method 0.
  EXPECT_EQ(U16(b, 520), 8);
  EXPECT_EQ(U32(b, 522), today);
  EXPECT_EQ(U16(b, 522), 0);  // midnight
  EXPECT_EQ(U32(b, 526), 0u);
  // Compressed size. The data start at 546 and end at 546 + packed, where the second header
  // begins.
  const uint32_t packed = U32(b, 530);
  EXPECT_EQ(U32(b, 534), kTxxj.size());
  // Name length 4, followed by the name with no NUL.
  EXPECT_EQ(U32(b, 538), 4u);
  EXPECT_EQ(b.substr(542, 4), "TXXJ");
  EXPECT_EQ(static_cast<uint8_t>(b[546]), 0x78);  // a zlib stream
  // TGLJLX, stored: both sizes equal, the bytes as they are.
  const size_t second = 546 + packed;
  // Offsets relative to the header's start, as for the first entry at 512: method at +8,
  // compressed size at +18, uncompressed size at +22, name at +30.
  EXPECT_EQ(U16(b, second + 8), 0);
  EXPECT_EQ(U32(b, second + 18), kLx.size());
  EXPECT_EQ(U32(b, second + 22), kLx.size());
  EXPECT_EQ(b.substr(second + 30), "TGLJLX" + kLx);
  // (2019 - 1980) << 9 | 12 << 5 | 4 = 0x4F84 in the high half and midnight 0 in the low half,
  // stored little-endian.
  EXPECT_EQ(DosDateTime(2019, 12, 4), 0x4F840000u);  // bytes 00 00 84 4F
}

TEST_F(PackageFile, FindsEntriesWithoutCaseAndExtractsThemAlike) {
  MakeTwoEntries();
  TXxjFile f(machine, kPath, kOpenReadShared);
  // The lookup ignores case and returns the entry's position.
  EXPECT_EQ(f.IndexOfEntry("txxj"), 0);
  EXPECT_EQ(f.IndexOfEntry("tgljlx"), 1);
  EXPECT_EQ(f.IndexOfEntry("TGLJZM"), -1);
  EXPECT_EQ(Extract(f, 0), kTxxj);
  EXPECT_EQ(Extract(f, 1), kLx);
  // The same content stored and deflated extracts to the same bytes.
  TXxjFile g(machine, "C:\\pkg\\b.xxj", kCreatePackage);
  MemoryOf content(kTxxj);
  g.AddEntry(content, "A", false);
  g.AddEntry(content, "B", true);
  EXPECT_EQ(Extract(g, 0), Extract(g, 1));
}

TEST_F(PackageFile, DeletedEntriesKeepTheirPositions) {
  MakeTwoEntries();
  const std::string before = Raw();
  {
    TXxjFile f(machine, kPath, 2 /* read-write */);
    // DeleteEntry only marks the entry: TGLJLX keeps index 1, and entry 0 still extracts by index.
    f.DeleteEntry(0);
    EXPECT_EQ(f.IndexOfEntry("TXXJ"), -1);
    EXPECT_EQ(f.IndexOfEntry("TGLJLX"), 1);
    EXPECT_EQ(Extract(f, 1), kLx);
    EXPECT_EQ(Extract(f, 0), kTxxj);  // still there, only marked
  }
  std::string after = Raw();
  EXPECT_EQ(U32(after, 516), 0x80000000u);
  // Byte 519 is the flag's high byte. Clearing it must restore the file as it was before the
  // deletion, proving nothing else was written.
  after[519] = 0;
  EXPECT_EQ(after, before);  // only the flag changed
}

TEST_F(PackageFile, AddingUnderALiveNameReplacesTheEntry) {
  MakeTwoEntries();
  TXxjFile f(machine, kPath, 2);
  MemoryOf newer("new prices");
  // The lower-case name matches the live TXXJ. The old entry is marked deleted and the new one
  // appended third, keeping the name as given.
  f.AddEntry(newer, "txxj", true);
  const auto entries = f.Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries[0].deleted);
  EXPECT_EQ(entries[0].name, "TXXJ");
  EXPECT_EQ(entries[2].name, "txxj");
  // Only the live entry is found, so the lookup returns 2, not the deleted 0.
  EXPECT_EQ(f.IndexOfEntry("TXXJ"), 2);
  EXPECT_EQ(Extract(f, 2), "new prices");
  EXPECT_EQ(Extract(f, 0), kTxxj);
}

TEST_F(PackageFile, HeaderOnlyPackageHasNoEntries) {
  { TXxjFile f(machine, kPath, kCreatePackage); }
  TXxjFile f(machine, kPath, kOpenRead);
  EXPECT_EQ(f.IndexOfEntry("TXXJ"), -1);
  Dataset ds;
  ds.AddField("Keep", FieldKind::Integer);
  // A missing entry returns false instead of throwing, and leaves the dataset untouched.
  EXPECT_FALSE(f.LoadEntry("TXXJ", ds));
  EXPECT_EQ(ds.FieldCount(), 1);  // left alone
  MemoryOf out("");
  // There is no entry at index 0, so extraction throws.
  EXPECT_THROW(f.ExtractEntry(0, out), Exception);
}

TEST_F(PackageFile, LoadsAnEntryIntoADatasetLeavingNoFiles) {
  Dataset source;
  source.AddField("ZMBH", FieldKind::Text, 50).AppendText(u"0101");
  source.AddField("DEDJ", FieldKind::Currency).AppendInt(12345);
  source.CommitRecord();
  {
    TXxjFile f(machine, kPath, kCreatePackage);
    // The entry holds a tablegram written by WriteAdtg, as LoadEntry reads it.
    MemoryOf content(WriteAdtg(source, "TXXJ"));
    f.AddEntry(content, "TXXJ", true);
  }
  // Counts every file under the prefix, so a file left behind by LoadEntry would change the count.
  const auto filesBefore =
      std::distance(std::filesystem::recursive_directory_iterator(prefix.Path()), {});
  TXxjFile f(machine, kPath, kOpenReadShared);
  Dataset ds;
  ASSERT_TRUE(f.LoadEntry("txxj", ds));
  ds.First();
  EXPECT_EQ(ds.FieldByName("zmbh").AsString(), "0101");
  // 12345 ten-thousandths reads as 1.2345.
  EXPECT_EQ(ds.FieldByName("DEDJ").AsString(), "1.2345");
  EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(prefix.Path()), {}),
            filesBefore);
}

TEST_F(PackageFile, AnEntryThatIsNoRecordsetIsNamedInTheError) {
  {
    TXxjFile f(machine, kPath, kCreatePackage);
    MemoryOf junk("not a recordset");
    // Stored bytes that are not a tablegram; the error only surfaces on LoadEntry.
    f.AddEntry(junk, "TGLJZM", false);
  }
  TXxjFile f(machine, kPath, kOpenRead);
  Dataset ds;
  try {
    f.LoadEntry("TGLJZM", ds);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find(kPath), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("TGLJZM"), std::string::npos) << e.Message();
  }
  // The failed load leaves no fields.
  EXPECT_EQ(ds.FieldCount(), 0);
}

TEST_F(PackageFile, DamagedPackagesGiveErrorsThatNameTheFile) {
  MakeTwoEntries();
  const std::string good = Raw();
  // Where the second entry header starts: the first entry's data end at 546 plus the compressed
  // size stored at 530.
  const size_t second = 546 + U32(good, 530);
  // Returns a copy of the good file with the bytes at position `at` overwritten.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  // Four bytes of v in the machine's byte order.
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<char*>(&v), 4); };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut inside the deflate data", good.substr(0, 600)},
      {"cut inside an entry header", good.substr(0, 520)},
      {"lying uncompressed size", with(534, u32(0x7FFFFFFF))},
      {"uncompressed size one short", with(534, u32(kTxxj.size() - 1))},
      {"uncompressed size one long", with(534, u32(kTxxj.size() + 1))},
      {"compressed size beyond the file", with(530, u32(0xFFFFFF00))},
      {"damaged deflate stream", with(560, "\xFF\xFF\xFF\xFF")},
      {"damaged checksum", with(second - 2, "\xAB\xCD")},
      {"stored size larger than its data", with(second + 22, u32(1000))},
  };
  for (const auto& c : cases) {
    WriteRaw(c.bytes);
    try {
      // Opening the file, or extracting either entry, must throw. Reaching ADD_FAILURE means the
      // damage went unnoticed.
      TXxjFile f(machine, kPath, kOpenRead);
      MemoryOf out("");
      f.ExtractEntry(0, out);
      f.ExtractEntry(1, out);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Exception& e) {
      // Every such error names the file.
      EXPECT_NE(e.Message().find(kPath), std::string::npos) << c.what;
    }
  }
  // A broken signature where the second entry starts.
  WriteRaw(with(second, "XX"));
  TXxjFile f(machine, kPath, kOpenRead);
  try {
    // The lookup walks the entries, meets the broken header and throws the fixed format-error
    // text, which carries no path.
    f.IndexOfEntry("TGLJZM");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), Gbk("文件格式错误"));
  }
}

// A source that claims more bytes than it can give.
class FailingSource : public TMemStream {
 public:
  // SetSize claims 200000 bytes, but Read returns nothing once the position is past 100000, so the
  // stream ends early.
  FailingSource() { SetSize(200000); }
  int64_t Read(void* buffer, int64_t count) override {
    if (Position() > 100000) return 0;
    return TMemStream::Read(buffer, count);
  }
};

TEST_F(PackageFile, FailedAddLeavesThePackageAsItWas) {
  MakeTwoEntries();
  const std::string before = Raw();
  {
    TXxjFile f(machine, kPath, 2);
    FailingSource source;
    // A deflated add from the short source must fail.
    EXPECT_THROW(f.AddEntry(source, "TGLJZM", true), Exception);
    // A 261-character name is refused.
    EXPECT_THROW(f.AddEntry(source, std::string(261, 'N'), false), Exception);
    // Replacing a live entry: the old one stays live when the new one fails.
    EXPECT_THROW(f.AddEntry(source, "txxj", true), Exception);
    // The entry that was to be replaced stays live at index 0.
    EXPECT_EQ(f.IndexOfEntry("TXXJ"), 0);
  }
  // After all three failures the file is byte for byte as before.
  EXPECT_EQ(Raw(), before);
}

TEST(EntryCodec, ReportsProgressAndFailsOnAMissingEntry) {
  TMemStream source;
  // Random bytes barely deflate, so reading refills the buffer several times.
  std::string content(300000, '\0');
  // Seed 7 keeps the content the same on every run.
  std::mt19937 random(7);
  for (char& c : content) c = static_cast<char>(random());
  source.WriteBuffer(content.data(), content.size());
  TMemStream file;
  std::vector<int> written;
  // WriteEntry returns 0 on success and reports progress in percent, ending at 100.
  ASSERT_EQ(WriteEntry(
                file, source, "TXXJ", [&](int p) { written.push_back(p); }, true,
                DosDateTime(2019, 12, 31)),
            0);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), 100);
  // Rewinds to read the entry just written.
  file.SetPosition(0);
  TMemStream dest;
  std::vector<int> read;
  // ReadEntry also returns 0, with rising percentages: at least two reports for 300000 bytes.
  ASSERT_EQ(ReadEntry(dest, file, [&](int p) { read.push_back(p); }), 0);
  EXPECT_EQ(dest.Size(), 300000);
  ASSERT_GE(read.size(), 2u);
  EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
  EXPECT_EQ(read.back(), 100);
  // After ReadEntry the position is at the end, where SkipEntry finds no signature and returns -1.
  EXPECT_EQ(SkipEntry(file), -1);  // at the end: no signature
  file.SetPosition(0);
  // From the start, SkipEntry moves past the only entry and returns the new position, the file's
  // size.
  EXPECT_EQ(SkipEntry(file), file.Size());
  // No entry at the position is an error, not an empty success.
  EXPECT_EQ(ReadEntry(dest, file, nullptr), kEntryBadSignature);
}

TEST(WorkFolder, DocumentsFolderThenTheFixedFolders) {
  {
    TestPrefix prefix;
    std::filesystem::create_directories(prefix.DriveC() / "users/me/Documents");
    // The Personal value under Shell Folders names the documents folder.
    prefix.WriteUserReg({{"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                          "Personal", "C:\\users\\me\\Documents"}});
    // That folder exists, so it is returned with a trailing backslash.
    EXPECT_EQ(GetWorkFolder(prefix.GetMachine()), "C:\\users\\me\\Documents\\");
  }
  TestPrefix prefix;  // documents folder missing, no drive D:
  prefix.WriteUserReg({{"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                        "Personal", "C:\\users\\nobody\\Documents"}});
  EXPECT_EQ(GetWorkFolder(prefix.GetMachine()), "c:\\$VelmoTmp$\\");
  EXPECT_TRUE(std::filesystem::is_directory(prefix.DriveC() / "$VelmoTmp$"));
}

}  // namespace
}  // namespace xxj
