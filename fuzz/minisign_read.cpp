// Publisher keys and signatures as files hand them over: any text must be
// refused naming the file, or read. The first byte chooses the reader.

#include <cstddef>
#include <cstdint>
#include <string>

#include "signing/Minisign.h"
#include "support/base/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  static xxj::PublicKey publicKey;
  static xxj::SecretKey secretKey;
  static bool made = false;
  if (!made) {
    xxj::GenerateKeyPair(publicKey, secretKey);
    made = true;
  }
  try {
    switch (data[0] % 4) {
      case 0:
        xxj::ReadPublicKey(text, "fuzz.pub");
        break;
      case 1:
        // Protected keys would spend scrypt's work on every input: only
        // whether one is protected, and unprotected ones read.
        if (!xxj::SecretKeyIsProtected(text, "fuzz.key")) xxj::ReadSecretKey(text, "", "fuzz.key");
        break;
      case 2:
        xxj::VerifySignature(publicKey, "manifest", text, "fuzz.minisig");
        break;
      default:
        xxj::SignatureTrustedComment(text, "fuzz.minisig");
        break;
    }
  } catch (const xxj::Exception&) {
  }
  return 0;
}
