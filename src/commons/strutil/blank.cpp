/*
 * Finds white space by decoding one character at a time, so that a multi-byte space is taken whole
 * or not at all. SpaceAt returns 0 both for other characters and for malformed bytes, and that
 * stops the scans of IsBlank and TrimSpace.
 */
#include "commons/strutil/blank.h"

#include <cstddef>
#include <cstdint>

#include "commons/strutil/utf8.h"

namespace strutil {
namespace {

bool IsSpace(char32_t code) {
  switch (code) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return code >= 0x2000 && code <= 0x200A;
  }
}

// Size of the white space character that starts at `pos`, or 0.
std::size_t SpaceAt(std::string_view text, std::size_t pos) {
  const Rune rune = DecodeRune(text, pos);
  return rune.length != 0 && IsSpace(rune.code_point) ? rune.length : 0;
}

}  // namespace

bool IsBlank(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t size = SpaceAt(text, pos);
    if (size == 0) return false;
    pos += size;
  }
  return true;
}

std::string_view TrimSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t size = SpaceAt(text, begin);
    if (size == 0) break;
    begin += size;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back over continuation bytes to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    // The decoded size must reach exactly to end. The three bytes of U+3000 do and are trimmed; a
    // space followed by a stray 0x80 decodes to size 1 where 2 is needed, so trimming stops.
    if (SpaceAt(text, start) != end - start) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace strutil
