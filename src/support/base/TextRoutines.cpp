/*
 * Text helpers over GBK bytes: trimming, character-stepped searching, replacing, splitting, number
 * parsing and decimal rounding. WithoutPasswords masks password values in key=value text held as
 * UTF-16.
 */
#include "support/base/TextRoutines.h"

#include <cmath>

#include "support/base/GbkChar.h"
#include "support/base/NumberText.h"
#include "support/base/TextEncoding.h"

namespace xxj {

std::string_view TrimText(std::string_view text) {
  // Every byte up to 32, which covers the space and all control bytes, is trimmed; the unsigned
  // cast keeps bytes from 0x80 up.
  const auto isControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && isControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && isControl(text.back())) text.remove_suffix(1);
  return text;
}

size_t FindInGbk(std::string_view text, std::string_view needle, size_t from) {
  // Stepping by whole characters means a match is never reported at a trail byte, so a "\" that is
  // the second byte of a double-byte character is passed over. from must be a character boundary.
  for (size_t i = from; i + needle.size() <= text.size(); i += GbkCharLength(text, i)) {
    if (text.compare(i, needle.size(), needle) == 0) return i;
  }
  return std::string_view::npos;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  // The search resumes after the inserted text, so a replacement that contains from is not matched
  // again: "aa" with "a" replaced by "aa" gives "aaaa".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

int PosText(std::string_view part, std::string_view text, bool ignoreCase) {
  if (part.empty()) return 0;
  const size_t found = ignoreCase ? UpperAscii(text).find(UpperAscii(part)) : text.find(part);
  // The position is 1-based, and 0 means not found: "b" in "abc" gives 2.
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

bool SameTextTrimmed(std::string_view a, std::string_view b) {
  return SameTextAscii(TrimText(a), TrimText(b));
}

void SplitText(std::string_view text, std::string_view delimiter, std::vector<std::string>& list,
               bool keepEmpty) {
  if (TrimText(text).empty()) return;
  list.clear();
  // Without a delimiter there is nothing to split at; searching for an empty
  // one would never advance.
  if (delimiter.empty()) {
    list.emplace_back(text);
    return;
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(delimiter, start);
    if (end == std::string_view::npos) end = text.size();
    // With keepEmpty, "a,,b" split at "," gives "a", "", "b"; without it, "a", "b". The loop ends
    // at the text's end, so "a," gives only "a" either way.
    if (end > start || keepEmpty) list.emplace_back(text.substr(start, end - start));
    start = end + delimiter.size();
  }
}

bool TryParseInt(std::string_view text, int32_t& value) {
  return TryStrToInt(text, value);
}

bool TryParseFloat(std::string_view text, double& value) {
  if (!text.empty() && (text.front() == 'E' || text.front() == 'e')) return false;
  return TryStrToFloat(text, value);
}

double RoundToDigits(int digits, double x) {
  const double a = std::fabs(x);
  const bool negative = !(x > 0);
  // Values within 1e-7 of zero come back as exactly 0.
  if (a < 1e-7) return 0;
  const double p = digits <= 0 ? 1 : std::pow(10.0, digits);
  // Rounds the magnitude half up, with a 1e-7 nudge for values stored just under a half. For 2.675
  // to 2 digits, 267.4999... plus 0.5 and the nudge truncates to 268, giving 2.68.
  const double result = std::trunc(a * p + 0.5 + 1e-7) / p;
  return negative ? -result : result;
}

namespace {

char16_t FoldAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool IsAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The length of the key ("password" or "pwd") that ends at end, blanks
// before end left out; 0 when none does or it is the tail of a longer word.
size_t PasswordKeyBefore(const std::u16string& text, size_t end) {
  while (end > 0 && text[end - 1] == u' ') --end;
  // A key counts only when the character before it is not an ASCII letter: "Pwd=" and ";pwd ="
  // match, but "MyPwd=" does not.
  for (const std::u16string_view key : {std::u16string_view(u"password"), std::u16string_view(u"pwd")}) {
    if (end < key.size()) continue;
    const size_t start = end - key.size();
    bool same = true;
    for (size_t i = 0; i < key.size() && same; ++i) same = FoldAscii(text[start + i]) == key[i];
    if (same && (start == 0 || !IsAsciiLetter(text[start - 1]))) return end - start;
  }
  return 0;
}

}  // namespace

std::u16string WithoutPasswords(std::u16string text) {
  for (size_t equals = text.find(u'='); equals != std::u16string::npos;
       equals = text.find(u'=', equals + 1)) {
    if (PasswordKeyBefore(text, equals) == 0) continue;
    size_t start = equals + 1;
    while (start < text.size() && text[start] == u' ') ++start;
    // A value in braces or quotes may hold ";"; any other ends at one.
    size_t end;
    const char16_t open = start < text.size() ? text[start] : u'\0';
    if (open == u'{' || open == u'"' || open == u'\'') {
      const size_t close = text.find(open == u'{' ? u'}' : open, start + 1);
      // An unclosed brace or quote masks everything to the end of the text.
      end = close == std::u16string::npos ? text.size() : close + 1;
    } else {
      end = text.find(u';', start);
      if (end == std::u16string::npos) end = text.size();
    }
    text.replace(start, end - start, u"***");
    // The search resumes past the "=" just handled, and the inserted "***" holds no "=". For
    // "User=a;Password = x;y" the result is "User=a;Password = ***;y".
    equals = start;
  }
  return text;
}

}  // namespace xxj
