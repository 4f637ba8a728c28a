#pragma once
// ASCII case folding, the only folding the system does: names of tables,
// columns, keys and files compare without regard to the case of ASCII
// letters, while GBK bytes and Chinese code units stay as they are.

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace xxj {

template <typename Char>
constexpr Char AsciiUpper(Char c) {
  return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - ('a' - 'A')) : c;
}

template <typename Char>
constexpr Char AsciiLower(Char c) {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c + ('a' - 'A')) : c;
}

// Order of two texts with ASCII letters folded to upper case: unit by unit,
// each unit as an unsigned number (so GBK bytes sort after ASCII), and a
// text before any longer text it begins.
template <typename Char>
int CompareFoldedAscii(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  using Unit = std::make_unsigned_t<Char>;
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<Unit>(AsciiUpper(a[i]));
    const auto y = static_cast<Unit>(AsciiUpper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace xxj
