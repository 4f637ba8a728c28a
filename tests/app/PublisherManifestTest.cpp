// A publisher's manifest and the block that carries it with its signature:
// what is written reads back, an installer carrying it reads as before to
// readers that know nothing of it, and a payload that differs from its
// manifest is named by what differs.

#include <gtest/gtest.h>

#include <functional>

#include "AppTestSupport.h"
#include "app/Payload.h"
#include "app/PublisherManifest.h"
#include "filedb/MemStream.h"
#include "support/base/Errors.h"
#include "support/base/Sha256.h"
#include "support/base/TextEncoding.h"
#include "testutil/ErrorText.h"

namespace xxj::testing {
namespace {

// kExe is the path that every error about a damaged or differing installer must contain. kIni is
// the text that each installer built here carries.
const std::string kExe = "C:\\inst\\xxjinstall.exe";
const std::string kIni = "[ExeRegPath]\nExeRegPath16=\\SOFTWARE\\k\\\n";

// Copies the stream's whole memory, from byte 0 to Size(), whatever the stream's position is.
std::string Bytes(TMemStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
}

// An installer image and a payload of the packages, with the signature
// block before them when there is one.
std::string SignedInstallerBytes(const std::vector<std::string>& packages,
                                 const std::string& block) {
  // The 100-byte image puts the payload at offset 100. The signature block is added before any
  // package and Finish comes last, which is the order that places the block ahead of the packages.
  TMemStream installer;
  const std::string image = "MZ" + std::string(98, '\x90');
  installer.WriteBuffer(image.data(), static_cast<int64_t>(image.size()));
  PayloadWriter writer(installer);
  if (!block.empty()) writer.AddSignatureBlock(block);
  for (const std::string& package : packages) {
    TMemStream bytes;
    bytes.WriteBuffer(package.data(), static_cast<int64_t>(package.size()));
    writer.AddPackage(bytes);
  }
  writer.Finish(kIni);
  return Bytes(installer);
}

// Reads the layout as soon as the bytes are written. Damage that ReadPayloadLayout refuses
// therefore throws here, while damage inside the signature block only shows when
// ReadPublisherSignature is called.
struct Opened {
  explicit Opened(const std::string& bytes) {
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    layout = ReadPayloadLayout(stream, kExe);
  }
  TMemStream stream;
  PayloadLayout layout;
};

// The block's size is a multiple of 8 and moves payloadOffset by exactly that size. Its own offset
// is 100, right after the image. An installer without a block gives no signature rather than an
// error.
TEST(PublisherSignatureBlock, LiesBeforeThePackagesWhereReadersOfUnsignedInstallersNeverLook) {
  const std::string block = PublisherSignatureBlock("manifest\n", "signature text\n");
  EXPECT_EQ(block.size() % 8, 0u);
  Opened plain(SignedInstallerBytes({"first", "second"}, ""));
  Opened signedOne(SignedInstallerBytes({"first", "second"}, block));
  EXPECT_EQ(signedOne.layout.payloadOffset, 100u + block.size());
  ASSERT_EQ(signedOne.layout.packages.size(), 2u);
  // The INI text, alignment line and digests included, is the same: the
  // block's length changes no alignment.
  EXPECT_EQ(ReadPayloadIni(signedOne.stream, signedOne.layout),
            ReadPayloadIni(plain.stream, plain.layout));
  EXPECT_EQ(signedOne.stream.Size() % 8, 0);
  EXPECT_NO_THROW(VerifyPayloadDigests(signedOne.stream, signedOne.layout, kExe));

  const std::optional<PublisherSignature> found =
      ReadPublisherSignature(signedOne.stream, signedOne.layout, kExe);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->manifest, "manifest\n");
  EXPECT_EQ(found->signature, "signature text\n");
  EXPECT_EQ(found->offset, 100);
  EXPECT_FALSE(ReadPublisherSignature(plain.stream, plain.layout, kExe));
}

// The footer is the block's last 16 bytes. Each case overwrites one byte: byte 3 of the footer's
// first word, byte 7 of its second word, or byte 5 after offset 100. That last byte is inside the
// four padding bytes at 104..107, because "m\n" and "s\n" take up 100..103.
TEST(PublisherSignatureBlock, SizesOutsideTheFileOrPaddingThatIsNotZerosAreDamage) {
  const std::string block = PublisherSignatureBlock("m\n", "s\n");  // 4 bytes, 4 zeros
  const std::string bytes = SignedInstallerBytes({"first"}, block);
  const size_t footer = 100 + block.size() - 16;
  const struct {
    const char* what;
    size_t at;
    char value;
  } cases[] = {
      {"a manifest size past the file's start", footer + 3, '\x7f'},
      {"a signature size past the file's start", footer + 7, '\x10'},
      {"padding that is not zeros", 100 + 5, 'x'},
  };
  for (const auto& c : cases) {
    std::string damaged = bytes;
    damaged[c.at] = c.value;
    Opened opened(damaged);
    const std::string error =
        ErrorOf([&] { ReadPublisherSignature(opened.stream, opened.layout, kExe); });
    EXPECT_NE(error.find(Gbk("已损坏")), std::string::npos) << c.what << ": " << Utf8FromGbk(error);
    EXPECT_NE(error.find(kExe), std::string::npos) << c.what;
  }
}

// Two packages: the first has a positive library id and a name with a space and GBK text, and the
// second has library id -1 and the one-word name "b". The later cases that edit " -1 " and " b\n"
// rely on these.
PublisherManifest SampleManifest() {
  PublisherManifest m;
  m.sequence = 42;
  m.target = "windows";
  m.iniSize = 120;
  m.iniSha256 = std::string(64, 'a');
  m.packages.push_back({1000, std::string(64, '0'), 102013, "2026-09", "2026-10", "深圳 9月.xxj"});
  m.packages.push_back({24, std::string(64, 'f'), -1, "2026-11", "2026-11", "b"});
  return m;
}

// The text opens with a fixed header line and then one line each for the sequence, the target and
// the INI size with its digest. The package lines follow, and every field of each package reads
// back unchanged.
TEST(PublisherManifest, ReadsBackWhatItWrites) {
  const PublisherManifest m = SampleManifest();
  const std::string text = ManifestText(m);
  EXPECT_EQ(text.substr(0, text.find("package")),
            "xxjinstall manifest 1\nsequence 42\ntarget windows\nini 120 " +
                std::string(64, 'a') + "\n");
  const PublisherManifest read = ReadManifest(text, "m");
  EXPECT_EQ(read.sequence, 42u);
  EXPECT_EQ(read.target, "windows");
  EXPECT_EQ(read.iniSize, 120u);
  EXPECT_EQ(read.iniSha256, m.iniSha256);
  ASSERT_EQ(read.packages.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read.packages[i].size, m.packages[i].size);
    EXPECT_EQ(read.packages[i].sha256, m.packages[i].sha256);
    EXPECT_EQ(read.packages[i].libraryId, m.packages[i].libraryId);
    EXPECT_EQ(read.packages[i].firstMonth, m.packages[i].firstMonth);
    EXPECT_EQ(read.packages[i].lastMonth, m.packages[i].lastMonth);
    EXPECT_EQ(read.packages[i].name, m.packages[i].name);
  }
}

TEST(PublisherManifest, TextThatDoesNotReadIsRefusedNamingTheFileAndLine) {
  const std::string good = ManifestText(SampleManifest());
  const auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const struct {
    const char* what;
    std::string text;
    int line;
  } cases[] = {
      {"empty", "", 1},
      {"no final line break", good.substr(0, good.size() - 1), 1},
      {"another first line", replaced("manifest 1", "manifest 2"), 1},
      {"sequence 0", replaced("sequence 42", "sequence 0"), 2},
      {"a sequence with a leading zero", replaced("sequence 42", "sequence 042"), 2},
      {"a sequence with more words", replaced("sequence 42", "sequence 42 1"), 2},
      {"an unknown target", replaced("target windows", "target dos"), 3},
      {"a short INI digest", replaced(std::string(64, 'a'), std::string(63, 'a')), 4},
      {"an upper-case INI digest", replaced(std::string(64, 'a'), std::string(64, 'A')), 4},
      {"a package without a name", replaced(" b\n", "\n"), 6},
      {"a package month that is no month", replaced("2026-09", "2026-9x"), 5},
      {"a package size that is no number", replaced("package 1000", "package 1e3"), 5},
      // A manifest has one text: numbers in another form than the writer's
      // would read as the same manifest.
      {"a library id with a zero after its sign", replaced(" -1 ", " -01 "), 6},
      {"a library id of minus zero", replaced(" -1 ", " -0 "), 6},
      {"a package size with a plus sign", replaced("package 1000", "package +1000"), 5},
      {"no package", good.substr(0, good.find("package")), 5},
      {"a line that is no package", good + "packages 1\n", 7},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorOf([&] { ReadManifest(c.text, "m.txt"); });
    EXPECT_NE(error.find(Gbk("发布者清单m.txt第") + std::to_string(c.line) + Gbk("行")),
              std::string::npos)
        << c.what << ": " << Utf8FromGbk(error);
  }
}

// DescribePackage takes the library id and the first and last months from the package's own bytes.
// A manifest built from them and from the carried INI text matches, which the empty reason shows.
// Each case then changes one field, and the reason must name the installer and what differs.
TEST(PublisherManifest, APayloadThatDiffersIsNamedByWhatDiffers) {
  PackageSpec spec;
  spec.startDate = 46266;  // 2026-09-01 .. 2026-10-31
  spec.endDate = 46326;
  Opened opened(SignedInstallerBytes({PackageBytes(spec)}, ""));
  PublisherManifest m;
  m.sequence = 3;
  m.target = "windows";
  ManifestPackage described = DescribePackage(opened.stream, opened.layout.packages[0].offset,
                                              opened.layout.packages[0].size);
  EXPECT_EQ(described.libraryId, 102013);
  EXPECT_EQ(described.firstMonth, "2026-09");
  EXPECT_EQ(described.lastMonth, "2026-10");
  described.name = "a.xxj";
  m.packages.push_back(described);
  const std::string ini = ReadPayloadIni(opened.stream, opened.layout);
  m.iniSize = static_cast<uint32_t>(ini.size());
  m.iniSha256 = Sha256::HexOf(ini);
  EXPECT_EQ(ManifestDiscrepancy(m, opened.stream, opened.layout, kExe), "");

  const struct {
    const char* what;
    std::function<void(PublisherManifest&)> change;
    const char* reason;
  } cases[] = {
      {"another target", [](PublisherManifest& x) { x.target = "linux"; }, "目标系统是linux"},
      {"another count", [](PublisherManifest& x) { x.packages.push_back(x.packages[0]); },
       "发布者清单列出2个"},
      {"another digest", [](PublisherManifest& x) { x.packages[0].sha256[5] = 'x'; },
       "第1个信息价文件（a.xxj）的内容与发布者清单不符"},
      {"another size", [](PublisherManifest& x) { ++x.packages[0].size; },
       "的内容与发布者清单不符"},
      {"another library", [](PublisherManifest& x) { x.packages[0].libraryId = 1; },
       "的定额库编号或期间与发布者清单不符"},
      {"another period", [](PublisherManifest& x) { x.packages[0].lastMonth = "2026-11"; },
       "的定额库编号或期间与发布者清单不符"},
      {"another INI text", [](PublisherManifest& x) { x.iniSha256[0] ^= 1; },
       "中的设置文本与发布者清单不符"},
  };
  // Each case starts from a fresh copy of m, so one change never carries into the next. A changed
  // size and a changed digest are both reported as differing content.
  for (const auto& c : cases) {
    PublisherManifest changed = m;
    c.change(changed);
    const std::string reason = ManifestDiscrepancy(changed, opened.stream, opened.layout, kExe);
    EXPECT_NE(reason.find(Gbk(c.reason)), std::string::npos)
        << c.what << ": " << Utf8FromGbk(reason);
    EXPECT_NE(reason.find(kExe), std::string::npos) << c.what;
  }
}

}  // namespace
}  // namespace xxj::testing
