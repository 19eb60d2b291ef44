#pragma once

// Hexadecimal digits: reading one, and writing bytes as lower-case text (the
// form of ObjectIds and SHA-256 digests).

#include <span>
#include <string>

namespace strutil {

// The value of the hexadecimal digit `c` (either letter case), or -1 for
// anything else, the end of a text (-1) included.
constexpr int HexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two lower-case hexadecimal digits per byte.
inline std::string LowerHex(std::span<const unsigned char> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * bytes.size());
  for (unsigned char byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

}  // namespace strutil
