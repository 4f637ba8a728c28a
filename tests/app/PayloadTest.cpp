// The installer's payload: what the packaging step writes reads back, and a
// damaged payload is refused as a whole, naming the file, before anything
// is unpacked.

#include <gtest/gtest.h>

#include <cstring>

#include "AppTestSupport.h"
#include "app/Payload.h"
#include "filedb/MemStream.h"
#include "platform/IniFile.h"
#include "support/base/Errors.h"
#include "support/base/Sha256.h"
#include "support/base/TextEncoding.h"
#include "testutil/ErrorText.h"

namespace xxj::testing {
namespace {

const std::string kExe = "C:\\inst\\xxjinstall.exe";

class BytesStream {
 public:
  explicit BytesStream(const std::string& bytes) {
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  TMemStream stream;
};

std::string Word(uint32_t value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

std::string RecordText(TMemStream& file, const PayloadRecord& record) {
  TMemStream out;
  CopyPayloadRecord(file, record, out);
  return std::string(reinterpret_cast<const char*>(out.Memory()), out.Size());
}

// The bytes with the trailer's words replaced.
std::string WithTrailer(std::string bytes, uint32_t count, uint32_t offset) {
  bytes.resize(bytes.size() - 8);
  return bytes + Word(count) + Word(offset);
}

TEST(Payload, WrittenPayloadReadsBackRecordByRecord) {
  const std::string ini = "[ExeRegPath]\r\nRemark=" + Gbk("深圳") + "\r\n";
  BytesStream file(InstallerBytes({"first", "", "third package"}, ini));
  const PayloadLayout layout = ReadPayloadLayout(file.stream, kExe);
  EXPECT_EQ(layout.payloadOffset, 100u);
  EXPECT_EQ(layout.storedCount, 3u);
  ASSERT_EQ(layout.packages.size(), 3u);
  EXPECT_EQ(RecordText(file.stream, layout.packages[0]), "first");
  EXPECT_EQ(RecordText(file.stream, layout.packages[1]), "");
  EXPECT_EQ(RecordText(file.stream, layout.packages[2]), "third package");
  // The INI text, then the packages' digests in a section of its own, with
  // the text's own line breaks, and last the digest of all that.
  // A comment line of spaces before the digest's line pads the installer to
  // a multiple of 8 bytes.
  const std::string digested = ini + "[PackageSHA256]\r\nPackage1=" + Sha256::HexOf("first") +
                               "\r\nPackage2=" + Sha256::HexOf("") +
                               "\r\nPackage3=" + Sha256::HexOf("third package") + "\r\n" +
                               ";      \r\n";
  EXPECT_EQ(RecordText(file.stream, layout.ini),
            digested + "IniSHA256=" + Sha256::HexOf(digested) + "\r\n");
  EXPECT_EQ(file.stream.Size() % 8, 0);
  // The INI record ends where the trailer begins.
  EXPECT_EQ(layout.ini.offset + layout.ini.size, file.stream.Size() - 8);
}

TEST(Payload, CountZeroStillHoldsOnePackageRecord) {
  const std::string image = "MZ";
  const std::string bytes = image + Word(3) + "pkg" + Word(2) + "in" + Word(0) +
                            Word(static_cast<uint32_t>(image.size()));
  BytesStream file(bytes);
  const PayloadLayout layout = ReadPayloadLayout(file.stream, kExe);
  ASSERT_EQ(layout.packages.size(), 1u);
  EXPECT_EQ(RecordText(file.stream, layout.packages[0]), "pkg");
  EXPECT_EQ(RecordText(file.stream, layout.ini), "in");
}

// Whatever the sizes, the installer's length is a multiple of 8, so a
// signing tool adds no zeros of its own before its certificate table, and
// the padding changes nothing the INI text says.
TEST(Payload, WrittenInstallerLengthIsAMultipleOf8) {
  for (const std::string lineBreak : {"\n", "\r\n"}) {
    for (size_t extra = 0; extra < 8; ++extra) {
      const std::string ini = "[ExeRegPath]" + lineBreak + "ExeRegPath16=k" + lineBreak;
      BytesStream file(InstallerBytes({std::string(extra, 'p')}, ini));
      const std::string why = "extra " + std::to_string(extra) + ", line break " +
                              std::to_string(lineBreak.size());
      EXPECT_EQ(file.stream.Size() % 8, 0) << why;
      const PayloadLayout layout = ReadPayloadLayout(file.stream, kExe);
      const std::string text = RecordText(file.stream, layout.ini);
      EXPECT_EQ(CheckIniDigest(text), DigestCheck::Matches) << why;
      EXPECT_EQ(CheckPackageDigests(file.stream, layout),
                std::vector<DigestCheck>{DigestCheck::Matches})
          << why;
      const IniFile read = IniFile::FromText(text);
      EXPECT_EQ(read.KeyNames("PackageSHA256"),
                (std::vector<std::string>{"Package1", kIniDigestKey}))
          << why;
      EXPECT_EQ(read.ReadString("ExeRegPath", "ExeRegPath16", ""), "k") << why;
    }
  }
}

TEST(Payload, WriterNeedsAtLeastOnePackage) {
  TMemStream installer;
  installer.WriteBuffer("MZ", 2);
  PayloadWriter writer(installer);
  EXPECT_THROW(writer.Finish("ini"), Exception);
}

// Every damage is refused with a message that names the installer.
void ExpectDamaged(const std::string& bytes, const std::string& why) {
  BytesStream file(bytes);
  const std::string message = ErrorOf([&] { ReadPayloadLayout(file.stream, kExe); });
  EXPECT_NE(message.find(kExe), std::string::npos) << why << ": " << Utf8FromGbk(message);
  EXPECT_NE(message.find(Gbk("已损坏")), std::string::npos) << why << ": " << Utf8FromGbk(message);
}

TEST(Payload, InstallerCutAnywhereIsDamaged) {
  const std::string whole =
      InstallerBytes({PackageBytes({"a", "r"}), PackageBytes({"b", ""})}, "[ExeRegPath]\r\n");
  // Cut before the image's "MZ", it is no executable and so no installer.
  for (size_t length = 2; length < whole.size(); ++length) {
    ExpectDamaged(whole.substr(0, length), "cut at " + std::to_string(length));
  }
}

TEST(Payload, TrailerRecordsAndCountThatDoNotFitAreDamaged) {
  const std::string whole = InstallerBytes({"abc", "defg"}, "ini");
  const auto size = static_cast<uint32_t>(whole.size());
  // Payload offset past the records' end, at the file's end, far outside.
  ExpectDamaged(WithTrailer(whole, 2, size - 7), "offset inside the trailer");
  ExpectDamaged(WithTrailer(whole, 2, size), "offset at the end");
  ExpectDamaged(WithTrailer(whole, 2, 0xFFFFFFFF), "offset far outside");
  // More records than there are, a count no file could hold.
  ExpectDamaged(WithTrailer(whole, 3, 100), "one record too many");
  ExpectDamaged(WithTrailer(whole, 0xFFFFFFFF, 100), "huge count");
  ExpectDamaged(WithTrailer(whole, 2, 99), "offset inside the image");
  // A size word that runs past the end: the first package, the INI text.
  std::string bigPackage = whole;
  bigPackage.replace(100, 4, Word(1000));
  ExpectDamaged(bigPackage, "package size past the end");
  std::string bigIni = whole;
  bigIni.replace(100 + 4 + 3 + 4 + 4, 4, Word(4));
  ExpectDamaged(bigIni, "INI size past the end");
  std::string hugeSize = whole;
  hugeSize.replace(100, 4, Word(0xFFFFFFFF));
  ExpectDamaged(hugeSize, "size near 4 GB");
}

TEST(Payload, RecordsThatEndBeforeTheTrailerAreDamaged) {
  // A count one short would read the second package as the INI text and
  // leave the real one over.
  const std::string whole = InstallerBytes({"abc", "defg"}, "ini");
  ExpectDamaged(WithTrailer(whole, 1, 100), "count one short");
  // An INI size one byte short leaves a single byte before the trailer:
  // accepting it would lose the last byte of the INI text.
  BytesStream intact(whole);
  const PayloadRecord ini = ReadPayloadLayout(intact.stream, kExe).ini;
  std::string iniOneShort = whole;
  iniOneShort.replace(static_cast<size_t>(ini.offset) - 4, 4, Word(ini.size - 1));
  ExpectDamaged(iniOneShort, "INI text ends one byte before the trailer");
}

// The digests the writer recorded, checked against the bytes carried.
std::vector<DigestCheck> ChecksOf(const std::string& bytes) {
  BytesStream file(bytes);
  return CheckPackageDigests(file.stream, ReadPayloadLayout(file.stream, kExe));
}

std::string VerifyError(const std::string& bytes) {
  BytesStream file(bytes);
  return ErrorOf(
      [&] { VerifyPayloadDigests(file.stream, ReadPayloadLayout(file.stream, kExe), kExe); });
}

TEST(Payload, PackageDigestsFindAFlippedByteAndPassOlderInstallers) {
  using enum DigestCheck;
  const std::string whole = InstallerBytes({"first package", "second package"}, "ini\n");
  EXPECT_EQ(ChecksOf(whole), (std::vector<DigestCheck>{Matches, Matches}));
  EXPECT_EQ(VerifyError(whole), "(no error)");

  std::string flipped = whole;
  flipped[100 + 4 + 13 + 4 + 3] ^= 0x01;  // inside the second package
  EXPECT_EQ(ChecksOf(flipped), (std::vector<DigestCheck>{Matches, Differs}));
  const std::string message = VerifyError(flipped);
  EXPECT_NE(message.find(kExe), std::string::npos) << Utf8FromGbk(message);
  EXPECT_NE(message.find(Gbk("第2个信息价文件的内容与记录的SHA-256校验值不符")), std::string::npos)
      << Utf8FromGbk(message);

  // An installer from before digests were recorded, and one whose section
  // lost a key.
  const std::string image = "MZ";
  auto installer = [&](const std::string& ini) {
    return image + Word(3) + "pkg" + Word(static_cast<uint32_t>(ini.size())) + ini + Word(1) +
           Word(static_cast<uint32_t>(image.size()));
  };
  EXPECT_EQ(ChecksOf(installer("[ExeRegPath]\n")), std::vector<DigestCheck>{NotRecorded});
  EXPECT_EQ(VerifyError(installer("[ExeRegPath]\n")), "(no error)");
  const std::string keyless = installer("[packagesha256]\nPackage2=00\n");
  EXPECT_EQ(ChecksOf(keyless), std::vector<DigestCheck>{Missing});
  EXPECT_NE(VerifyError(keyless).find(Gbk("第1个信息价文件没有记录SHA-256校验值")),
            std::string::npos);
}

// The INI text as carried, and whether an installer with that text passes.
std::string CarriedIni(const std::string& bytes) {
  BytesStream file(bytes);
  return ReadPayloadIni(file.stream, ReadPayloadLayout(file.stream, kExe));
}

// The installer with its INI record holding ini instead.
std::string WithIni(const std::string& installer, const std::string& ini) {
  BytesStream file(installer);
  const PayloadRecord record = ReadPayloadLayout(file.stream, kExe).ini;
  std::string bytes = installer;
  bytes.replace(static_cast<size_t>(record.offset) - 4, record.size + 4,
                Word(static_cast<uint32_t>(ini.size())) + ini);
  return bytes;
}

TEST(Payload, IniDigestFindsEveryFlippedByteButOneInsideItsOwnKey) {
  using enum DigestCheck;
  const std::string ini = "[ExeRegPath]\r\nExeRegPath16=\\SOFTWARE\\Velmora\\ZKPM2016_SZ\\\r\n";
  const std::string whole = InstallerBytes({"first package"}, ini);
  const std::string carried = CarriedIni(whole);
  EXPECT_EQ(CheckIniDigest(carried), Matches);
  EXPECT_EQ(VerifyError(whole), "(no error)");
  const size_t key = carried.rfind("IniSHA256=");
  ASSERT_NE(key, std::string::npos);
  // Every byte of the text: the product key, the section and its package
  // digests, the INI digest itself and the line breaks around it.
  for (size_t at = 0; at < carried.size(); ++at) {
    std::string flipped = carried;
    flipped[at] ^= 0x01;
    const DigestCheck check = CheckIniDigest(flipped);
    if (at >= key && at < key + 10) {
      // An installer that reads as made before the INI digest; the text the
      // run reads is the one packed.
      EXPECT_EQ(check, NotRecorded) << "byte " << at;
      EXPECT_EQ(flipped.substr(0, key), carried.substr(0, key));
      continue;
    }
    EXPECT_EQ(check, Differs) << "byte " << at;
  }
  // Refused before any package is looked at, naming the installer.
  std::string productKey = carried;
  productKey[ini.find("2016")] ^= 0x01;
  const std::string message = VerifyError(WithIni(whole, productKey));
  EXPECT_NE(message.find(kExe), std::string::npos) << Utf8FromGbk(message);
  EXPECT_NE(message.find(Gbk("设置文本的内容与记录的SHA-256校验值不符")), std::string::npos)
      << Utf8FromGbk(message);
  // A line that was cut off, and one with a line break added, differ too.
  EXPECT_EQ(CheckIniDigest(carried.substr(0, carried.size() - 3)), Differs);
  EXPECT_EQ(CheckIniDigest(carried + "\r\n"), Differs);
}

TEST(Payload, InstallersFromBeforeTheIniDigestRunAsBefore) {
  using enum DigestCheck;
  // The package digests alone, as the packaging step wrote them before.
  const std::string package = "first package";
  const std::string ini =
      "[ExeRegPath]\nExeRegPath16=k\n[PackageSHA256]\nPackage1=" + Sha256::HexOf(package) + "\n";
  const std::string older = WithIni(InstallerBytes({package}, "x"), ini);
  EXPECT_EQ(CheckIniDigest(CarriedIni(older)), NotRecorded);
  EXPECT_EQ(ChecksOf(older), std::vector<DigestCheck>{Matches});
  EXPECT_EQ(VerifyError(older), "(no error)");
  // Its packages are still checked.
  std::string flipped = older;
  flipped[100 + 4 + 2] ^= 0x01;
  EXPECT_NE(VerifyError(flipped).find(Gbk("第1个信息价文件的内容与记录的SHA-256校验值不符")),
            std::string::npos);
}

TEST(Payload, WriterRefusesAnIniTextThatRecordsDigestsItself) {
  TMemStream installer;
  installer.WriteBuffer("MZ", 2);
  PayloadWriter writer(installer);
  TMemStream package;
  package.WriteBuffer("pkg", 3);
  writer.AddPackage(package);
  EXPECT_THROW(writer.Finish("[ExeRegPath]\n[PackageSha256]\nPackage1=00\n"), Exception);
}

// Each package's file name goes into the INI text, covered by its digest,
// so a run names the package as its publisher did; a name that would
// break its line, or a text that brings the section itself, is refused.
TEST(Payload, WriterRecordsEachPackagesFileName) {
  TMemStream installer;
  installer.WriteBuffer("MZ", 2);
  PayloadWriter writer(installer);
  for (const char* bytes : {"one", "two"}) {
    TMemStream package;
    package.WriteBuffer(bytes, 3);
    writer.AddPackage(package, bytes == std::string("one") ? Gbk("深圳市9月.xxj") : "");
  }
  writer.Finish("[ExeRegPath]\nExeRegPath16=k\n");
  const PayloadLayout layout = ReadPayloadLayout(installer, kExe);
  const std::string ini = ReadPayloadIni(installer, layout);
  EXPECT_EQ(CheckIniDigest(ini), DigestCheck::Matches);
  const IniFile read = IniFile::FromText(ini);
  EXPECT_EQ(read.ReadString(kFileNameSection, "Package1", "?"), Gbk("深圳市9月.xxj")) << ini;
  EXPECT_EQ(read.ReadString(kFileNameSection, "Package2", "?"), "") << ini;

  for (const std::string& name : {std::string("a\nb.xxj"), std::string("a\r.xxj")}) {
    TMemStream other;
    other.WriteBuffer("MZ", 2);
    PayloadWriter refusing(other);
    TMemStream package;
    package.WriteBuffer("pkg", 3);
    EXPECT_THROW(refusing.AddPackage(package, name), Exception);
  }
  TMemStream other;
  other.WriteBuffer("MZ", 2);
  PayloadWriter refusing(other);
  TMemStream package;
  package.WriteBuffer("pkg", 3);
  refusing.AddPackage(package, "a.xxj");
  EXPECT_THROW(refusing.Finish("[ExeRegPath]\n[packagefile]\nPackage1=b.xxj\n"), Exception);
}

TEST(Payload, FileThatIsNoInstallerCarriesNoPackages) {
  for (const std::string& bytes : {std::string(), std::string("M"), std::string(600, 'x'),
                                   std::string("[ExeRegPath]\r\nRemark=r\r\n")}) {
    BytesStream file(bytes);
    try {
      ReadPayloadLayout(file.stream, kExe);
      ADD_FAILURE() << "read a payload from " << bytes.size() << " bytes";
    } catch (const ENoPayload& error) {
      EXPECT_EQ(error.Message(),
                Gbk("文件") + kExe + Gbk("没有携带信息价文件：它不是制作好的安装程序"));
    }
  }
}

// A Windows installer as an Authenticode signature leaves it: a PE image,
// the payload, up to 7 zeros, and the certificate table that data
// directory 4 names.
std::string PeImage() {
  std::string pe(0x200, '\0');
  pe.replace(0, 2, "MZ");
  pe.replace(0x3C, 4, Word(0x80));
  pe.replace(0x80, 4, Word(0x4550));
  pe.replace(0x84 + 16, 2, Word(0xF0).substr(0, 2));   // optional header size
  pe.replace(0x84 + 20, 2, Word(0x20B).substr(0, 2));  // PE32+
  return pe;
}
constexpr size_t kCertificateDirectory = 0x84 + 20 + 112 + 4 * 8;

std::string Signed(std::string installer, size_t zeros, const std::string& table) {
  installer += std::string(zeros, '\0');
  installer.replace(kCertificateDirectory, 4, Word(static_cast<uint32_t>(installer.size())));
  installer.replace(kCertificateDirectory + 4, 4, Word(static_cast<uint32_t>(table.size())));
  return installer + table;
}

TEST(Payload, SignedInstallerEndsItsPayloadWhereTheCertificateTableBegins) {
  const std::string ini = "[ExeRegPath]\nExeRegPath16=k\n";
  TMemStream made;
  made.WriteBuffer(PeImage().data(), 0x200);
  PayloadWriter writer(made);
  TMemStream package;
  package.WriteBuffer("prices", 6);
  writer.AddPackage(package);
  writer.Finish(ini);
  const std::string installer(reinterpret_cast<const char*>(made.Memory()),
                              static_cast<size_t>(made.Size()));
  const std::string table = Word(16) + Word(0x00020200) + "signatur";

  BytesStream signedFile(Signed(installer, 0, table));
  const PayloadLayout layout = ReadPayloadLayout(signedFile.stream, kExe);
  EXPECT_EQ(layout.end, static_cast<int64_t>(installer.size()));
  ASSERT_EQ(layout.packages.size(), 1u);
  EXPECT_EQ(RecordText(signedFile.stream, layout.packages[0]), "prices");
  EXPECT_NO_THROW(VerifyPayloadDigests(signedFile.stream, layout, kExe));

  // An installer packed before its length was aligned: the signing tool put
  // zeros between the trailer and the table.
  const std::string old = "MZ" + std::string(0x1FE, '\0') + Word(6) + "prices" + Word(3) + "ini" +
                          Word(1) + Word(0x200);
  BytesStream oldFile(Signed(PeImage() + old.substr(0x200), 7, table));
  const PayloadLayout oldLayout = ReadPayloadLayout(oldFile.stream, kExe);
  EXPECT_EQ(RecordText(oldFile.stream, oldLayout.packages[0]), "prices");
  EXPECT_EQ(RecordText(oldFile.stream, oldLayout.ini), "ini");

  // Bytes after the table, or a table that claims more than the file holds,
  // leave the trailer where no trailer is.
  ExpectDamaged(Signed(installer, 0, table) + "appended", "bytes after the table");
  std::string claimsMore = Signed(installer, 0, table);
  claimsMore.replace(kCertificateDirectory + 4, 4, Word(static_cast<uint32_t>(table.size() + 8)));
  ExpectDamaged(claimsMore, "table past the end");
  // A flipped byte in the signed payload is told as such.
  std::string flipped = Signed(installer, 0, table);
  flipped[0x200 + 4 + 2] ^= 1;
  BytesStream flippedFile(flipped);
  EXPECT_EQ(CheckPackageDigests(flippedFile.stream, ReadPayloadLayout(flippedFile.stream, kExe)),
            std::vector<DigestCheck>{DigestCheck::Differs});
}

}  // namespace
}  // namespace xxj::testing
