/*
 * Reads and writes minisign-format key and signature files on top of libsodium. Most entry points
 * first call Initialise, then parse or build the base64 lines through LinesOf, KeyLine, FromBase64
 * and Base64. A secret key carries a BLAKE2b check over its algorithm bytes, id and key. When
 * protected, that id, key and check are XORed with an scrypt stream, so the one Scramble call both
 * locks and unlocks it. A signature signs a BLAKE2b-512 prehash of the message, and a second
 * signature covers the first plus the trusted comment.
 */
#include "signing/Minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "support/base/Errors.h"
#include "support/base/LittleEndian.h"
#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

constexpr char kUntrusted[] = "untrusted comment: ";
constexpr char kTrusted[] = "trusted comment: ";
// 104 bytes: the bracketed part of the secret key record that Scramble XORs. It starts at offset
// 54 there, with the check at 54 + 72 = 126.
constexpr size_t kKeyNumSize = 8 + 64 + 32;  // key id, secret key, check

// sodium_init returns 1 when already initialised, so repeating this call in every entry point is
// harmless; only a negative result raises.
void Initialise() {
  if (sodium_init() < 0) throw Exception(Gbk("无法初始化签名库"));
}

// Every reader reports a bad file through here, naming the file and the kind of file expected.
[[noreturn]] void Unreadable(const std::string& fileName, const std::string& what) {
  throw Exception(Gbk("文件") + fileName + Gbk("不是有效的") + what);
}

std::string Base64(const uint8_t* bytes, size_t size) {
  // The encoded length counts a terminating NUL: 42 bytes give 56 characters plus one, 57. The
  // strlen resize below drops that NUL.
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The bytes of a base64 line, none when it is not base64 of exactly size
// bytes.
std::optional<std::vector<uint8_t>> FromBase64(const std::string& line, size_t size) {
  // Three spare bytes let a line that decodes to slightly more than size still decode, so the
  // length test refuses it. Passing no ignore characters and requiring end to reach the line's end
  // refuses spaces and trailing text.
  std::vector<uint8_t> bytes(size + 3);
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), line.data(), line.size(), nullptr, &length,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != line.data() + line.size() || length != size)
    return std::nullopt;
  bytes.resize(size);
  return bytes;
}

// The file's lines without their line breaks.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Files written with CRLF read the same as LF files: "a\r\nb\n" gives "a" and "b". A final
    // line break adds no empty line, because the loop stops once start reaches the end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// The base64 line after the untrusted comment, decoded to size bytes.
std::vector<uint8_t> KeyLine(const std::string& text, size_t size, const std::string& fileName,
                             const std::string& what) {
  const std::vector<std::string> lines = LinesOf(text);
  std::optional<std::vector<uint8_t>> bytes;
  // Either the untrusted comment followed by the base64 line (later lines are ignored), or a file
  // of exactly one line that is the base64 itself. Anything else is unreadable.
  if (lines.size() >= 2 && lines[0].starts_with(kUntrusted)) {
    bytes = FromBase64(lines[1], size);
  } else if (lines.size() == 1) {
    bytes = FromBase64(lines[0], size);
  }
  if (!bytes) Unreadable(fileName, what);
  return *bytes;
}

// algorithm is the record's first two bytes, "Ed". Writing and reading must hash the same fields
// in this order, or every key read would fail its check.
std::array<uint8_t, 32> KeyCheck(const uint8_t* algorithm, const KeyId& id, const uint8_t* key) {
  std::array<uint8_t, 32> check{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, check.size());
  crypto_generichash_update(&state, algorithm, 2);
  crypto_generichash_update(&state, id.data(), id.size());
  crypto_generichash_update(&state, key, 64);
  crypto_generichash_final(&state, check.data(), check.size());
  return check;
}

// XORs the key id, key and check with scrypt of the passphrase.
bool Scramble(uint8_t* keyNum, const std::string& passphrase, const uint8_t* salt,
              uint64_t opsLimit, uint64_t memLimit) {
  // The stream is exactly as long as the bracket, one byte per byte. XORing again with the same
  // passphrase, salt and limits restores the bytes, and a wrong passphrase yields garbage rather
  // than an error. It returns false only when scrypt itself fails, for example for lack of memory.
  std::array<uint8_t, kKeyNumSize> stream{};
  if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), passphrase.data(),
                                         passphrase.size(), salt, opsLimit,
                                         static_cast<size_t>(memLimit)) != 0)
    return false;
  for (size_t i = 0; i < kKeyNumSize; ++i) keyNum[i] ^= stream[i];
  sodium_memzero(stream.data(), stream.size());
  return true;
}

// Unkeyed BLAKE2b with a 64-byte digest, the prehash that "ED" signatures sign.
std::array<uint8_t, 64> Prehash(std::string_view message) {
  std::array<uint8_t, 64> hash{};
  crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const uint8_t*>(message.data()),
                     message.size(), nullptr, 0);
  return hash;
}

struct SignatureFile {
  std::array<uint8_t, 2> algorithm{};
  KeyId id{};
  std::array<uint8_t, 64> signature{};
  std::string trustedComment;
  std::array<uint8_t, 64> globalSignature{};
};

SignatureFile ReadSignatureFile(const std::string& text, const std::string& fileName) {
  const std::vector<std::string> lines = LinesOf(text);
  const std::string what = Gbk("签名文件");
  // Needs at least four lines in order: comment, signature, trusted comment, global signature.
  // Extra lines are ignored.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    Unreadable(fileName, what);
  // 74 bytes, split below at offsets 0, 2 and 10 into algorithm, key id and signature.
  const auto signature = FromBase64(lines[1], 2 + 8 + 64);
  const auto global = FromBase64(lines[3], 64);
  if (!signature || !global) Unreadable(fileName, what);
  SignatureFile file;
  std::memcpy(file.algorithm.data(), signature->data(), 2);
  std::memcpy(file.id.data(), signature->data() + 2, 8);
  std::memcpy(file.signature.data(), signature->data() + 10, 64);
  std::memcpy(file.globalSignature.data(), global->data(), 64);
  // Everything after the prefix, possibly empty; it is the exact text the global signature covers.
  file.trustedComment = lines[2].substr(std::strlen(kTrusted));
  // Only prehashed signatures ("ED") are made and taken: the older form
  // signs the whole message, which nothing here makes.
  if (file.algorithm[0] != 'E' || file.algorithm[1] != 'D') Unreadable(fileName, what);
  return file;
}

}  // namespace

std::string KeyIdText(const KeyId& id) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  // Walks the id from its last byte to its first, high nibble first: id[0] = 0x01, id[7] = 0xAB
  // and zeros between give "AB00000000000001".
  for (size_t i = id.size(); i-- > 0;) {
    text += kHex[id[i] >> 4];
    text += kHex[id[i] & 15];
  }
  return text;
}

void GenerateKeyPair(PublicKey& publicKey, SecretKey& secretKey) {
  Initialise();
  randombytes_buf(publicKey.id.data(), publicKey.id.size());
  // Both halves share the random id; VerifySignature uses it to tell OtherKey from a bad
  // signature.
  secretKey.id = publicKey.id;
  crypto_sign_keypair(publicKey.key.data(), secretKey.key.data());
}

std::string PublicKeyFileText(const PublicKey& key) {
  // 42 bytes, "Ed" then id then key; 56 base64 characters.
  uint8_t bytes[2 + 8 + 32] = {'E', 'd'};
  std::memcpy(bytes + 2, key.id.data(), 8);
  std::memcpy(bytes + 10, key.key.data(), 32);
  return std::string(kUntrusted) + "minisign public key " + KeyIdText(key.id) + "\n" +
         Base64(bytes, sizeof bytes) + "\n";
}

PublicKey ReadPublicKey(const std::string& text, const std::string& fileName) {
  Initialise();
  const std::vector<uint8_t> bytes = KeyLine(text, 2 + 8 + 32, fileName, Gbk("公钥文件"));
  if (bytes[0] != 'E' || bytes[1] != 'd') Unreadable(fileName, Gbk("公钥文件"));
  PublicKey key;
  std::memcpy(key.id.data(), bytes.data() + 2, 8);
  std::memcpy(key.key.data(), bytes.data() + 10, 32);
  return key;
}

namespace {
// 2 + 2 + 2 + 32 + 8 + 8 + 104 = 158 bytes. Offsets: kdf 2, hash 4, salt 6, opslimit 38, memlimit
// 46, keyNum 54.
constexpr size_t kSecretSize = 2 + 2 + 2 + 32 + 8 + 8 + kKeyNumSize;
}

std::string SecretKeyFileText(const SecretKey& key, const std::optional<std::string>& passphrase,
                              const KeyProtection& protection) {
  Initialise();
  // Zero-filled, so an unprotected key keeps the two zero kdf bytes that readers test.
  std::array<uint8_t, kSecretSize> bytes{};
  bytes[0] = 'E';
  bytes[1] = 'd';
  if (passphrase) {
    bytes[2] = 'S';
    bytes[3] = 'c';
  }
  bytes[4] = 'B';
  bytes[5] = '2';
  uint8_t* salt = bytes.data() + 6;
  randombytes_buf(salt, 32);
  StoreLE<uint64_t>(bytes.data() + 38, protection.opsLimit);
  StoreLE<uint64_t>(bytes.data() + 46, protection.memLimit);
  uint8_t* keyNum = bytes.data() + 54;
  std::memcpy(keyNum, key.id.data(), 8);
  std::memcpy(keyNum + 8, key.key.data(), 64);
  // Taken over the plain id and key before scrambling, so a reader can recompute it after
  // unscrambling and compare.
  const std::array<uint8_t, 32> check = KeyCheck(bytes.data(), key.id, key.key.data());
  std::memcpy(keyNum + 72, check.data(), 32);
  if (passphrase &&
      !Scramble(keyNum, *passphrase, salt, protection.opsLimit, protection.memLimit))
    throw Exception(Gbk("无法用口令保护私钥：内存不足"));
  std::string text = std::string(kUntrusted) + "minisign " +
                     (passphrase ? "encrypted" : "unencrypted") + " secret key\n" +
                     Base64(bytes.data(), bytes.size()) + "\n";
  // Clears the plain record; for an unprotected key the returned text still holds the key in
  // base64.
  sodium_memzero(bytes.data(), bytes.size());
  return text;
}

bool SecretKeyIsProtected(const std::string& text, const std::string& fileName) {
  Initialise();
  const std::vector<uint8_t> bytes = KeyLine(text, kSecretSize, fileName, Gbk("私钥文件"));
  // Any nonzero kdf byte counts as protected; whether they spell "Sc" is left to ReadSecretKey.
  return bytes[2] != 0 || bytes[3] != 0;
}

void WipeSecretKey(SecretKey& key) {
  sodium_memzero(key.key.data(), key.key.size());
}

SecretKey ReadSecretKey(const std::string& text, const std::string& passphrase,
                        const std::string& fileName) {
  Initialise();
  std::vector<uint8_t> bytes = KeyLine(text, kSecretSize, fileName, Gbk("私钥文件"));
  const bool scrypt = bytes[2] == 'S' && bytes[3] == 'c';
  if (bytes[0] != 'E' || bytes[1] != 'd' || bytes[4] != 'B' || bytes[5] != '2' ||
      (!scrypt && (bytes[2] != 0 || bytes[3] != 0)))
    Unreadable(fileName, Gbk("私钥文件"));
  uint8_t* keyNum = bytes.data() + 54;
  if (scrypt) {
    const uint64_t opsLimit = LoadLE<uint64_t>(bytes.data() + 38);
    const uint64_t memLimit = LoadLE<uint64_t>(bytes.data() + 46);
    // The key file names the work its passphrase takes: more than minisign
    // ever asks would let a file stall the machine or exhaust its memory.
    const KeyProtection most;
    // The default KeyProtection is the ceiling, so a file written with larger custom limits cannot
    // be read here.
    if (opsLimit > most.opsLimit || memLimit > most.memLimit)
      throw Exception(Gbk("私钥文件") + fileName + Gbk("要求的口令运算量超出范围"));
    // A wrong passphrase passes this step; only the check comparison below detects it.
    if (!Scramble(keyNum, passphrase, bytes.data() + 6, opsLimit, memLimit))
      throw Exception(Gbk("无法解开私钥文件") + fileName + Gbk("：内存不足或参数无效"));
  }
  SecretKey key;
  std::memcpy(key.id.data(), keyNum, 8);
  std::memcpy(key.key.data(), keyNum + 8, 64);
  const std::array<uint8_t, 32> check = KeyCheck(bytes.data(), key.id, key.key.data());
  // The minisign tool writes no check into an unprotected key: all zeros.
  const bool whole = sodium_memcmp(check.data(), keyNum + 72, 32) == 0 ||
                     (!scrypt && sodium_is_zero(keyNum + 72, 32));
  // The record is cleared before any throw, and the key too when it is refused.
  sodium_memzero(bytes.data(), bytes.size());
  // A wrong passphrase and a corrupted file both appear as a mismatch; the message is chosen by
  // whether the key was protected.
  if (!whole) {
    sodium_memzero(key.key.data(), key.key.size());
    throw Exception(scrypt ? Gbk("私钥文件") + fileName + Gbk("的口令不对")
                           : Gbk("私钥文件") + fileName + Gbk("已损坏：校验值不符"));
  }
  return key;
}

std::string SignatureFileText(const SecretKey& key, std::string_view message,
                              const std::string& trustedComment) {
  Initialise();
  // A line break would add lines and shift the four-line layout ReadSignatureFile expects.
  if (trustedComment.find_first_of("\r\n") != std::string::npos)
    throw Exception(Gbk("签名的可信注释只能有一行"));
  const std::array<uint8_t, 64> hash = Prehash(message);
  uint8_t signature[2 + 8 + 64] = {'E', 'D'};
  std::memcpy(signature + 2, key.id.data(), 8);
  crypto_sign_detached(signature + 10, nullptr, hash.data(), hash.size(), key.key.data());
  // Global data is the 64-byte signature followed by the comment's bytes, as VerifySignature
  // rebuilds it.
  std::vector<uint8_t> global(signature + 10, signature + 10 + 64);
  global.insert(global.end(), trustedComment.begin(), trustedComment.end());
  uint8_t globalSignature[64];
  crypto_sign_detached(globalSignature, nullptr, global.data(), global.size(), key.key.data());
  return std::string(kUntrusted) + "signature from xxjpack secret key " + KeyIdText(key.id) +
         "\n" + Base64(signature, sizeof signature) + "\n" + kTrusted + trustedComment + "\n" +
         Base64(globalSignature, sizeof globalSignature) + "\n";
}

// Still raises on a malformed file, but verifies no signature.
KeyId SignatureKeyId(const std::string& signatureText, const std::string& fileName) {
  Initialise();
  return ReadSignatureFile(signatureText, fileName).id;
}

std::string SignatureTrustedComment(const std::string& signatureText, const std::string& fileName) {
  Initialise();
  return ReadSignatureFile(signatureText, fileName).trustedComment;
}

SignatureVerdict VerifySignature(const PublicKey& key, std::string_view message,
                                 const std::string& signatureText, const std::string& fileName) {
  Initialise();
  const SignatureFile file = ReadSignatureFile(signatureText, fileName);
  SignatureVerdict verdict;
  verdict.keyId = file.id;
  verdict.trustedComment = file.trustedComment;
  // Compared before any cryptography, so a signature by another key reports OtherKey, not
  // BadSignature.
  if (file.id != key.id) {
    verdict.check = SignatureCheck::OtherKey;
    return verdict;
  }
  const std::array<uint8_t, 64> hash = Prehash(message);
  if (crypto_sign_verify_detached(file.signature.data(), hash.data(), hash.size(),
                                  key.key.data()) != 0) {
    verdict.check = SignatureCheck::BadSignature;
    return verdict;
  }
  // Reached only when the message signature is good, so BadTrustedComment means the message holds
  // but the comment was altered.
  std::vector<uint8_t> global(file.signature.begin(), file.signature.end());
  global.insert(global.end(), file.trustedComment.begin(), file.trustedComment.end());
  verdict.check = crypto_sign_verify_detached(file.globalSignature.data(), global.data(),
                                              global.size(), key.key.data()) == 0
                      ? SignatureCheck::Good
                      : SignatureCheck::BadTrustedComment;
  return verdict;
}

}  // namespace xxj
