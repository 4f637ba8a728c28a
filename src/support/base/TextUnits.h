#pragma once
// How many source bytes one character takes when a text is damaged, so that a
// refused character becomes a single replacement mark: a well-formed UTF-8
// sequence or UTF-16 surrogate pair is taken whole, a malformed byte or unit
// alone. Both text converters (iconv and the Windows code pages) use them.

#include <cstddef>

namespace xxj {

// Length of the UTF-8 sequence at `in` (1 for a malformed or cut one).
size_t Utf8SequenceLength(const char* in, size_t inLeft);
// Bytes of the UTF-16LE unit or surrogate pair at `in` (2 or 4).
size_t Utf16UnitLength(const char* in, size_t inLeft);

}  // namespace xxj
