#pragma once
// A publisher's keys and signatures in the formats of the minisign tool, so
// a publisher can check what xxjpack signed with that tool, and the reverse:
//
//   public key:  "Ed" | key id (8) | Ed25519 public key (32), in base64
//   secret key:  "Ed" | kdf ("Sc", or two zeros when unprotected) | "B2" |
//                salt (32) | opslimit (8) | memlimit (8) |
//                [key id (8) | Ed25519 secret key (64) | BLAKE2b-256 check (32)]
//                the bracket XORed with scrypt of the passphrase when "Sc"
//   signature:   "untrusted comment: ..."
//                base64("ED" | key id (8) | Ed25519 of BLAKE2b-512(message))
//                "trusted comment: ..."
//                base64(Ed25519 of (the signature above | trusted comment))
//
// Each file starts with an untrusted comment line. Every reader raises
// Exception naming the file and what is wrong with it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xxj {

using KeyId = std::array<uint8_t, 8>;

struct PublicKey {
  KeyId id{};
  std::array<uint8_t, 32> key{};
};

struct SecretKey {
  KeyId id{};
  std::array<uint8_t, 64> key{};  // seed and public key, as libsodium keeps it
};

// The key id as minisign shows it: the 8 bytes as a little-endian number in
// 16 upper-case hexadecimal digits.
std::string KeyIdText(const KeyId& id);

// A new key pair with a random key id.
void GenerateKeyPair(PublicKey& publicKey, SecretKey& secretKey);

std::string PublicKeyFileText(const PublicKey& key);
// A public key file, or its base64 line alone.
PublicKey ReadPublicKey(const std::string& text, const std::string& fileName);

// The scrypt work of a protected key: minisign's own limits by default.
struct KeyProtection {
  uint64_t opsLimit = 33554432;
  uint64_t memLimit = 1073741824;
};
// The secret key file, protected by the passphrase, or unprotected when
// there is none.
std::string SecretKeyFileText(const SecretKey& key, const std::optional<std::string>& passphrase,
                              const KeyProtection& protection = {});
// Whether the secret key file asks for a passphrase.
bool SecretKeyIsProtected(const std::string& text, const std::string& fileName);
// Clears a secret key's bytes once it is no longer needed.
void WipeSecretKey(SecretKey& key);
// Raises naming the file when the passphrase is wrong (the check differs).
SecretKey ReadSecretKey(const std::string& text, const std::string& passphrase,
                        const std::string& fileName);

// The signature file of message, prehashed, with its trusted comment (one
// line, no line break).
std::string SignatureFileText(const SecretKey& key, std::string_view message,
                              const std::string& trustedComment);

// What a signature file says about a message under a public key.
enum class SignatureCheck {
  Good,
  OtherKey,         // made with a key of another id
  BadSignature,     // the message, or the signature, differs
  BadTrustedComment,
};
struct SignatureVerdict {
  SignatureCheck check = SignatureCheck::BadSignature;
  KeyId keyId{};
  std::string trustedComment;
};
// Reads the signature file (raising naming it when it does not read) and
// checks it; Good only when both the signature and the trusted comment's
// are good.
SignatureVerdict VerifySignature(const PublicKey& key, std::string_view message,
                                 const std::string& signatureText, const std::string& fileName);
// The key id a signature file names, without checking anything.
KeyId SignatureKeyId(const std::string& signatureText, const std::string& fileName);
// Its trusted comment, without checking anything.
std::string SignatureTrustedComment(const std::string& signatureText, const std::string& fileName);

}  // namespace xxj
