#include "commons/strutil/blank.h"

#include <cstddef>
#include <cstdint>

namespace strutil {
namespace {

struct Rune {
  std::uint32_t code = 0;
  std::size_t size = 0;  // 0: not valid UTF-8 at this position
};

// Decodes the UTF-8 sequence at `pos`, rejecting overlong forms, surrogates
// and values above U+10FFFF.
Rune DecodeAt(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[pos + i]); };
  const std::uint8_t first = byte(0);
  if (first < 0x80) return {first, 1};
  std::size_t size = 0;
  std::uint32_t code = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // bounds of the second byte
  if (first >= 0xC2 && first <= 0xDF) {
    size = 2, code = first & 0x1Fu;
  } else if (first >= 0xE0 && first <= 0xEF) {
    size = 3, code = first & 0x0Fu;
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    size = 4, code = first & 0x07u;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  if (pos + size > text.size()) return {};
  for (std::size_t i = 1; i < size; ++i) {
    const std::uint8_t next = byte(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {};
    code = (code << 6) | (next & 0x3Fu);
  }
  return {code, size};
}

bool IsSpace(std::uint32_t code) {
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
  const Rune rune = DecodeAt(text, pos);
  return rune.size != 0 && IsSpace(rune.code) ? rune.size : 0;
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
    if (SpaceAt(text, start) != end - start) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace strutil
