// A publisher's keys and signatures: what is signed verifies, every kind of
// tampering is told apart, keys read back only with their passphrase, and
// the minisign tool reads ours and we read its.

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <functional>

#include "signing/Minisign.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "testutil/ErrorText.h"
#include "testutil/TempFolder.h"
#include "testutil/ToolRun.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;

// Quick scrypt work, so the tests do not spend a gigabyte on each key.
constexpr KeyProtection kQuick = {524288, 16777216};

// A freshly generated key pair. Two Pairs in one test give unrelated keys, which the "another key"
// case depends on.
struct Pair {
  PublicKey publicKey;
  SecretKey secretKey;
  Pair() { GenerateKeyPair(publicKey, secretKey); }
};

// The file with one base64 digit of line `line` (from 0) changed: the bytes
// it encodes change, and the line still reads.
std::string WithCharFlipped(std::string text, size_t line, size_t at) {
  size_t start = 0;
  for (size_t i = 0; i < line; ++i) start = text.find('\n', start) + 1;
  char& c = text[start + at];
  // 'A' becomes 'B' and every other character becomes 'A', so the digit always changes and stays a
  // valid base64 digit.
  c = c == 'A' ? 'B' : 'A';
  return text;
}

TEST(Minisign, SignatureVerifiesAndEachTamperingIsToldApart) {
  const Pair pair;
  const std::string message = "manifest of the prices";
  const std::string signature = SignatureFileText(pair.secretKey, message, "sequence 7");
  const SignatureVerdict good = VerifySignature(pair.publicKey, message, signature, "m.sig");
  EXPECT_EQ(good.check, SignatureCheck::Good);
  EXPECT_EQ(good.trustedComment, "sequence 7");
  EXPECT_EQ(good.keyId, pair.publicKey.id);

  // The replacement has the same ten characters. Changing only the trusted comment leaves the
  // message signature valid, so only the global signature, which also covers the comment, can
  // catch it.
  std::string otherComment = signature;
  otherComment.replace(otherComment.find("sequence 7"), 10, "sequence 9");
  const Pair other;
  // key is a reference bound to the publicKey of pair or other, and both outlive the loop that
  // reads it.
  const struct {
    const char* what;
    const PublicKey& key;
    std::string message;
    std::string signature;
    SignatureCheck check;
  } cases[] = {
      {"a flipped byte in the message", pair.publicKey, "manifest of the pricez", signature,
       SignatureCheck::BadSignature},
      {"a flipped byte in the signature", pair.publicKey, message,
       WithCharFlipped(signature, 1, 20), SignatureCheck::BadSignature},
      {"another trusted comment", pair.publicKey, message, otherComment,
       SignatureCheck::BadTrustedComment},
      {"a flipped byte in the global signature", pair.publicKey, message,
       WithCharFlipped(signature, 3, 10), SignatureCheck::BadTrustedComment},
      {"another key", other.publicKey, message, signature, SignatureCheck::OtherKey},
  };
  // Only the check is compared, and the case's label is printed when it differs.
  for (const auto& c : cases) {
    EXPECT_EQ(VerifySignature(c.key, c.message, c.signature, "m.sig").check, c.check) << c.what;
  }
}

TEST(Minisign, KeysReadBackAndAProtectedOneOnlyWithItsPassphrase) {
  const Pair pair;
  // The public key must survive being written to file text and read back.
  const PublicKey publicKey = ReadPublicKey(PublicKeyFileText(pair.publicKey), "k.pub");
  EXPECT_EQ(publicKey.id, pair.publicKey.id);
  EXPECT_EQ(publicKey.key, pair.publicKey.key);

  // nullopt writes the secret key unprotected, and an empty passphrase then reads it.
  const std::string plain = SecretKeyFileText(pair.secretKey, std::nullopt);
  EXPECT_FALSE(SecretKeyIsProtected(plain, "k.key"));
  EXPECT_EQ(ReadSecretKey(plain, "", "k.key").key, pair.secretKey.key);

  const std::string protectedKey = SecretKeyFileText(pair.secretKey, "口令 one", kQuick);
  EXPECT_TRUE(SecretKeyIsProtected(protectedKey, "k.key"));
  // The first eight raw key bytes must not appear verbatim anywhere in the protected text.
  EXPECT_EQ(protectedKey.find(std::string(reinterpret_cast<const char*>(pair.secretKey.key.data()),
                                          8)),
            std::string::npos);
  const SecretKey read = ReadSecretKey(protectedKey, "口令 one", "k.key");
  EXPECT_EQ(read.key, pair.secretKey.key);
  EXPECT_EQ(read.id, pair.secretKey.id);
  // ErrorOf runs the call and returns the message it throws. A wrong passphrase must give the GBK
  // passphrase error, and that error must name the file.
  const std::string wrong =
      testing::ErrorOf([&] { ReadSecretKey(protectedKey, "口令 two", "k.key"); });
  EXPECT_NE(wrong.find(Gbk("口令不对")), std::string::npos) << Utf8FromGbk(wrong);
  EXPECT_NE(wrong.find("k.key"), std::string::npos);
  // A key file that asks for more scrypt work than minisign's own keys is
  // refused before any is done.
  const std::vector<std::string> keyLines = {
      protectedKey.substr(0, protectedKey.find('\n')),
      protectedKey.substr(protectedKey.find('\n') + 1,
                          protectedKey.size() - protectedKey.find('\n') - 2)};
  // A minisign secret key decodes to 158 bytes. These are algorithm ids (6), salt (32), scrypt
  // opslimit at 38 and memlimit at 46 (8 bytes each, little-endian), key id (8), key (64) and
  // checksum (32): 38+8+8+8+64+32 = 158.
  std::vector<unsigned char> raw(158);
  size_t rawSize = 0;
  ASSERT_EQ(sodium_base642bin(raw.data(), raw.size(), keyLines[1].data(), keyLines[1].size(),
                              nullptr, &rawSize, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  // Byte 6 of a little-endian 8-byte value carries bits 48 to 55. Setting it to 0x10 makes the
  // limit at least 0x10 << 48.
  for (const size_t field : {38u, 46u}) {
    std::vector<unsigned char> greedy = raw;
    greedy[field + 6] = 0x10;  // 2^52 and more
    std::string encoded(sodium_base64_ENCODED_LEN(greedy.size(), sodium_base64_VARIANT_ORIGINAL),
                        '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), greedy.data(), greedy.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // sodium_base64_ENCODED_LEN counts the terminating NUL, and the key line must not carry it.
    encoded.resize(encoded.size() - 1);
    // The untrusted comment line is kept and the tampered data line rejoins it as a key file. The
    // correct passphrase is given, so only the limit can cause the refusal.
    const std::string refused = testing::ErrorOf(
        [&] { ReadSecretKey(keyLines[0] + "\n" + encoded + "\n", "口令 one", "k.key"); });
    EXPECT_NE(refused.find(Gbk("超出范围")), std::string::npos)
        << field << ": " << Utf8FromGbk(refused);
  }
  // An unprotected key whose bytes changed fails its check.
  const std::string damaged =
      testing::ErrorOf([&] { ReadSecretKey(WithCharFlipped(plain, 1, 120), "", "k.key"); });
  // Column 120 of the base64 line decodes to byte 90 (120 / 4 * 3). That byte lies inside the
  // 64-byte key, so the stored checksum no longer matches.
  EXPECT_NE(damaged.find(Gbk("已损坏")), std::string::npos) << Utf8FromGbk(damaged);
}

// Every malformed input must throw, and each message must contain the GBK text naming file f.
TEST(Minisign, FilesThatDoNotReadAreRefusedNamingTheFile) {
  const Pair pair;
  const std::string signature = SignatureFileText(pair.secretKey, "m", "c");
  const std::string publicText = PublicKeyFileText(pair.publicKey);
  const struct {
    const char* what;
    std::function<void()> read;
  } cases[] = {
      {"empty public key", [] { ReadPublicKey("", "f"); }},
      {"public key cut short",
       [&] { ReadPublicKey(publicText.substr(0, publicText.size() - 6), "f"); }},
      {"secret key given as public", [&] {
         // A secret key file offered where a public one is read must be refused rather than
         // misread.
         ReadPublicKey(SecretKeyFileText(pair.secretKey, std::nullopt), "f");
       }},
      {"public key given as secret", [&] { ReadSecretKey(publicText, "", "f"); }},
      {"signature without its trusted comment",
       [&] { SignatureKeyId(signature.substr(0, signature.find("trusted comment")), "f"); }},
      {"signature of garbage", [] { SignatureKeyId("untrusted comment: x\n!!\ntrusted comment: \nAA\n", "f"); }},
  };
  // ErrorOf is expected to catch a throw from every case; its message is printed in UTF-8 on
  // failure.
  for (const auto& c : cases) {
    const std::string message = testing::ErrorOf(c.read);
    EXPECT_NE(message.find(Gbk("文件f")), std::string::npos) << c.what << ": "
                                                             << Utf8FromGbk(message);
  }
}

// Runs the minisign command-line tool through a POSIX shell, so the tool must be on the path. Keys
// and signatures cross in both directions.
TEST(Minisign, TheMinisignToolVerifiesOursAndWeVerifyItsSignatures) {
  testing::TempFolder folder;
  const std::string message = "the prices of 2026-11\n";
  const fs::path file = folder.WriteFile("manifest", message);
  // q quotes each path so the shell passes it as a single argument.
  auto q = [](const fs::path& p) { return testing::ShellQuote(p.string()); };

  // Ours, with a key xxjpack keygen made, verified by minisign.
  const fs::path pub = folder.Path() / "ours.pub";
  const fs::path key = folder.Path() / "ours.key";
  // With --unprotected, keygen asks for no passphrase, and the empty passphrase below then reads
  // the key.
  const testing::ToolResult made = testing::RunTool(
      "xxjpack", std::vector<std::string>{"keygen", pub.string(), key.string(), "--unprotected"});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const SecretKey secretKey =
      ReadSecretKey(testing::TempFolder::ReadFile(key), "", key.string());
  const fs::path signature =
      folder.WriteFile("manifest.minisig", SignatureFileText(secretKey, message, "sequence 3"));
  const testing::ToolResult verified =
      testing::RunShell("minisign -V -p " + q(pub) + " -m " + q(file) + " -x " + q(signature));
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_NE(verified.output.find("Trusted comment: sequence 3"), std::string::npos)
      << verified.output;
  const fs::path other = folder.WriteFile("other", "the prices of 2026-12\n");
  // The same signature over other content must make minisign exit nonzero.
  EXPECT_NE(
      testing::RunShell("minisign -V -p " + q(pub) + " -m " + q(other) + " -x " + q(signature))
          .exitCode,
      0);

  // minisign signs with a secret key we protected.
  const fs::path protectedKey = folder.WriteFile(
      "protected.key", SecretKeyFileText(secretKey, std::string("pass word"), kQuick));
  const fs::path itsSignature = folder.Path() / "by-minisign.minisig";
  // minisign reads the passphrase from standard input, which the printf pipe supplies. Decrypting
  // a key we protected shows our scrypt protection matches what minisign expects.
  const testing::ToolResult signedByIt =
      testing::RunShell("printf 'pass word\\n' | minisign -S -s " + q(protectedKey) + " -m " +
                        q(file) + " -x " + q(itsSignature) + " -t 'sequence 4'");
  ASSERT_EQ(signedByIt.exitCode, 0) << signedByIt.output;
  // Our reader takes the public key that keygen wrote and must accept minisign's signature with
  // its trusted comment.
  const PublicKey publicKey = ReadPublicKey(testing::TempFolder::ReadFile(pub), pub.string());
  const SignatureVerdict itsVerdict = VerifySignature(
      publicKey, message, testing::TempFolder::ReadFile(itsSignature), itsSignature.string());
  EXPECT_EQ(itsVerdict.check, SignatureCheck::Good);
  EXPECT_EQ(itsVerdict.trustedComment, "sequence 4");

  // Keys minisign made, signed by minisign, verified by us; and our
  // signature with its secret key verified by it.
  const fs::path itsPub = folder.Path() / "its.pub";
  const fs::path itsKey = folder.Path() / "its.key";
  // -G makes a key pair, and -W leaves the secret key without a password, so the empty passphrase
  // below reads it.
  ASSERT_EQ(testing::RunShell("minisign -G -W -p " + q(itsPub) + " -s " + q(itsKey)).exitCode, 0);
  const fs::path itsOwn = folder.Path() / "its-own.minisig";
  ASSERT_EQ(testing::RunShell("minisign -S -s " + q(itsKey) + " -m " + q(file) + " -x " +
                              q(itsOwn) + " -t 'sequence 5'")
                .exitCode,
            0);
  const PublicKey itsPublic =
      ReadPublicKey(testing::TempFolder::ReadFile(itsPub), itsPub.string());
  const std::string itsOwnText = testing::TempFolder::ReadFile(itsOwn);
  EXPECT_EQ(VerifySignature(itsPublic, message, itsOwnText, "s").check, SignatureCheck::Good);
  // Different content under the same signature must give BadSignature, not some other verdict.
  EXPECT_EQ(VerifySignature(itsPublic, "the prices of 2026-12\n", itsOwnText, "s").check,
            SignatureCheck::BadSignature);
  const SecretKey itsSecret =
      ReadSecretKey(testing::TempFolder::ReadFile(itsKey), "", itsKey.string());
  // The secret key we read must carry the same id as minisign's public key.
  EXPECT_EQ(itsSecret.id, itsPublic.id);
  // And minisign signs with an unprotected key of ours.
  const fs::path byItWithOurs = folder.Path() / "its-with-ours.minisig";
  // Standard input from /dev/null gives minisign no passphrase. Signing therefore succeeds only if
  // minisign reads our unprotected key as needing none.
  ASSERT_EQ(testing::RunShell("minisign -S -s " + q(key) + " -m " + q(file) + " -x " +
                              q(byItWithOurs) + " </dev/null")
                .exitCode,
            0);
  EXPECT_EQ(VerifySignature(publicKey, message, testing::TempFolder::ReadFile(byItWithOurs), "s")
                .check,
            SignatureCheck::Good);
  // Our signing code, given minisign's secret key, must produce a file that minisign verifies.
  const fs::path oursWithIts =
      folder.WriteFile("ours-with-its.minisig", SignatureFileText(itsSecret, message, "x"));
  EXPECT_EQ(
      testing::RunShell("minisign -V -p " + q(itsPub) + " -m " + q(file) + " -x " + q(oursWithIts))
          .exitCode,
      0);
}

// Runs xxjpack keygen as a separate program; exit code 2 is expected for both refusals.
TEST(Minisign, KeygenProtectsTheSecretKeyAndKeepsExistingFiles) {
  testing::TempFolder folder;
  const fs::path pub = folder.Path() / "k.pub";
  const fs::path key = folder.Path() / "k.key";
  // No passphrase on standard input and no --unprotected: nothing written.
  const testing::ToolResult refused = testing::RunShell(
      testing::ShellQuote(testing::ToolPath("xxjpack").string()) + " keygen " +
      testing::ShellQuote(pub.string()) + " " + testing::ShellQuote(key.string()) +
      " </dev/null 2>&1");
  // With standard input at /dev/null there is no passphrase, so keygen exits 2 and must leave no
  // key file behind.
  EXPECT_EQ(refused.exitCode, 2) << refused.output;
  EXPECT_FALSE(fs::exists(key));
  const testing::ToolResult made = testing::RunTool(
      "xxjpack", std::vector<std::string>{"keygen", pub.string(), key.string(), "--unprotected"});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  // The first key's text is kept to show that a second keygen leaves it untouched.
  const std::string before = testing::TempFolder::ReadFile(key);
  const testing::ToolResult again = testing::RunTool(
      "xxjpack", std::vector<std::string>{"keygen", pub.string(), key.string(), "--unprotected"});
  // A second run onto existing files refuses, says they exist, and leaves the key as it was.
  EXPECT_EQ(again.exitCode, 2) << again.output;
  EXPECT_NE(again.output.find("exists"), std::string::npos) << again.output;
  EXPECT_EQ(testing::TempFolder::ReadFile(key), before);
  const PublicKey publicKey =
      ReadPublicKey(testing::TempFolder::ReadFile(pub), pub.string());
  // The id that keygen prints must be the one in the public key it wrote.
  EXPECT_NE(made.output.find(KeyIdText(publicKey.id)), std::string::npos) << made.output;
}

}  // namespace
}  // namespace xxj
