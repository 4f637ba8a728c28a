/*
 * Decides whether a payload may run under the publisher key built into this stub. An empty key
 * slot skips every check. With a key, CheckPublisher verifies the carried signature, reads the
 * signed manifest, ties the trusted comment to the manifest's sequence and compares the manifest
 * with the payload. It raises on the first failure.
 */
#include "app/PublisherTrust.h"

#include <optional>

#include "app/Payload.h"
#include "app/PublisherManifest.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#ifdef XXJ_SIGNING
#include "signing/Minisign.h"
#endif

#ifndef XXJ_PUBLISHER_KEY_LINE
// With no key line the slot holds only the marker, and the stub trusts no publisher.
#define XXJ_PUBLISHER_KEY_LINE ""
#endif

namespace xxj {
namespace {

// volatile: the compiler must read what the file holds, which xxjpack trust
// may have rewritten after the build.
extern const volatile char kTrustSlot[10 + kTrustSlotSize];
const volatile char kTrustSlot[10 + kTrustSlotSize] = "XXJTRUST1:" XXJ_PUBLISHER_KEY_LINE;

[[noreturn]] void Refuse(const std::string& shownPath, const std::string& reason) {
  throw Exception(Gbk("安装程序") + shownPath + Gbk("的发布者无法证实：") + reason);
}

}  // namespace

std::string TrustSlotMarker() {
  return std::string("XXJTRUST") + "1:";
}

std::string TrustedPublisherKey() {
  std::string key;
  // Starts past the ten marker characters and stops at the first zero or at the slot's end.
  for (size_t i = 10; i < sizeof kTrustSlot && kTrustSlot[i] != '\0'; ++i) key += kTrustSlot[i];
  return key;
}

void CheckPublisher(TStream& file, const PayloadLayout& layout, const std::string& shownPath) {
  const std::string trusted = TrustedPublisherKey();
  // No trusted key means any whole payload runs.
  if (trusted.empty()) return;
#ifdef XXJ_SIGNING
  const PublicKey key = ReadPublicKey(trusted, Gbk("（安装程序内的发布者公钥）"));
  const std::optional<PublisherSignature> signature =
      ReadPublisherSignature(file, layout, shownPath);
  if (!signature) Refuse(shownPath, Gbk("它没有发布者签名"));
  const SignatureVerdict verdict =
      VerifySignature(key, signature->manifest, signature->signature, shownPath);
  switch (verdict.check) {
    case SignatureCheck::Good:
      break;
    case SignatureCheck::OtherKey:
      Refuse(shownPath, Gbk("签名所用的密钥") + KeyIdText(verdict.keyId) + Gbk("不是受信任的密钥") +
                            KeyIdText(key.id));
    case SignatureCheck::BadSignature:
      Refuse(shownPath, Gbk("签名不符：清单或签名已被改动"));
    case SignatureCheck::BadTrustedComment:
      Refuse(shownPath, Gbk("签名的可信注释已被改动"));
  }
  const PublisherManifest manifest = ReadManifest(signature->manifest, shownPath);
  // The trusted comment must be exactly "sequence N" for the manifest's own N.
  if (verdict.trustedComment != SequenceComment(manifest.sequence))
    Refuse(shownPath, Gbk("签名的可信注释与清单的序号不符"));
  const std::string discrepancy = ManifestDiscrepancy(manifest, file, layout, shownPath);
  if (!discrepancy.empty()) Refuse(shownPath, discrepancy);
#else
  (void)file;
  (void)layout;
  // A build without signature support refuses every payload once a key is set.
  Refuse(shownPath, Gbk("此安装程序不能检查签名"));
#endif
}

}  // namespace xxj
