#pragma once
// Numbers as every stored format holds them: little-endian, at any byte
// offset. Package files, file databases, column tables and recordsets all
// read and write their fields through these, so they are the same bytes on
// any host.

#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "support/base/Stream.h"

namespace xxj {

template <class T>
T LoadLE(const void* bytes) {
  static_assert(std::is_arithmetic_v<T>);
  unsigned char ordered[sizeof(T)];
  std::memcpy(ordered, bytes, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(ordered[i], ordered[sizeof(T) - 1 - i]);
  }
  T value;
  std::memcpy(&value, ordered, sizeof(T));
  return value;
}

template <class T>
void StoreLE(void* bytes, T value) {
  static_assert(std::is_arithmetic_v<T>);
  unsigned char ordered[sizeof(T)];
  std::memcpy(ordered, &value, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(ordered[i], ordered[sizeof(T) - 1 - i]);
  }
  std::memcpy(bytes, ordered, sizeof(T));
}

template <class T>
void AppendLE(std::string& bytes, T value) {
  char ordered[sizeof(T)];
  StoreLE(ordered, value);
  bytes.append(ordered, sizeof(T));
}

// Exactly sizeof(T) bytes, or "Stream read error" / "Stream write error".
template <class T>
T ReadLE(TStream& stream) {
  unsigned char bytes[sizeof(T)];
  stream.ReadBuffer(bytes, sizeof(T));
  return LoadLE<T>(bytes);
}

template <class T>
void WriteLE(TStream& stream, T value) {
  unsigned char bytes[sizeof(T)];
  StoreLE(bytes, value);
  stream.WriteBuffer(bytes, sizeof(T));
}

}  // namespace xxj
