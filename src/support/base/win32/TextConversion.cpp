// GBK, UTF-8 and UTF-16 through the Windows code-page conversions (936 and
// UTF-8). A clean text converts in one call; a damaged one is walked
// character by character so that every bad spot becomes one mark, the answer
// the iconv build gives, and the rest of the text survives.
#include <windows.h>

#include "support/base/TextEncoding.h"
#include "support/base/TextUnits.h"

namespace xxj {
namespace {

constexpr UINT kGbkCodePage = 936;
constexpr char16_t kReplacement = u'\uFFFD';

bool WidenStrict(UINT codePage, const char* bytes, size_t size, std::u16string& out) {
  const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(size),
                                    nullptr, 0);
  if (n <= 0) return false;
  const size_t start = out.size();
  out.resize(start + static_cast<size_t>(n));
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(size),
                      reinterpret_cast<wchar_t*>(out.data() + start), n);
  return true;
}

// The bytes of the character at `in`: a lead byte takes its trail byte along.
size_t GbkCharacterLength(const char* in, size_t inLeft) {
  return inLeft >= 2 && IsDBCSLeadByteEx(kGbkCodePage, static_cast<BYTE>(in[0])) ? 2 : 1;
}

std::u16string Widen(UINT codePage, std::string_view text) {
  std::u16string out;
  if (text.empty() || WidenStrict(codePage, text.data(), text.size(), out)) return out;
  const bool gbk = codePage == kGbkCodePage;
  for (size_t i = 0; i < text.size();) {
    const char* in = text.data() + i;
    const size_t left = text.size() - i;
    const size_t length = gbk ? GbkCharacterLength(in, left) : Utf8SequenceLength(in, left);
    if (WidenStrict(codePage, in, length, out)) {
      i += length;
      continue;
    }
    // A GBK lead byte whose trail is refused may be followed by a character
    // of its own, so only the lead is dropped; UTF-8 drops the whole sequence.
    out += kReplacement;
    i += gbk ? 1 : length;
  }
  return out;
}

// Converts a piece; false when a character had no code in the target.
bool NarrowPiece(UINT codePage, const char16_t* units, size_t count, std::string& out) {
  const auto* wide = reinterpret_cast<const wchar_t*>(units);
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
  const int n = WideCharToMultiByte(codePage, flags, wide, static_cast<int>(count), nullptr, 0,
                                    nullptr, usedDefaultOut);
  if (n <= 0 || usedDefault) return false;
  const size_t start = out.size();
  out.resize(start + static_cast<size_t>(n));
  WideCharToMultiByte(codePage, flags, wide, static_cast<int>(count), out.data() + start, n,
                      nullptr, nullptr);
  return true;
}

std::string Narrow(UINT codePage, std::u16string_view text, std::string_view replacement) {
  std::string out;
  if (text.empty() || NarrowPiece(codePage, text.data(), text.size(), out)) return out;
  const auto* bytes = reinterpret_cast<const char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const size_t units = Utf16UnitLength(bytes + i * 2, (text.size() - i) * 2) / 2;
    if (!NarrowPiece(codePage, text.data() + i, units, out)) out += replacement;
    i += units;
  }
  return out;
}

}  // namespace

std::string GbkFromUtf8(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return GbkFromUtf16(Utf16FromUtf8(utf8));
}

std::string Utf8FromGbk(std::string_view gbk) {
  if (IsAscii(gbk)) return std::string(gbk);
  return Utf8FromUtf16(Utf16FromGbk(gbk));
}

std::u16string Utf16FromGbk(std::string_view gbk) {
  return Widen(kGbkCodePage, gbk);
}

std::string GbkFromUtf16(std::u16string_view utf16) {
  return Narrow(kGbkCodePage, utf16, "?");
}

std::u16string Utf16FromUtf8(std::string_view utf8) {
  return Widen(CP_UTF8, utf8);
}

std::string Utf8FromUtf16(std::u16string_view utf16) {
  return Narrow(CP_UTF8, utf16, "\xEF\xBF\xBD");
}

}  // namespace xxj
