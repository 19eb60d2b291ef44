/*
 * Walks the text one UTF-8 code point at a time and stops at the first that is malformed or not
 * white space; empty text never enters the loop and so counts as blank.
 */
#include "common/archiver/blank.h"

#include <cstdint>
#include <optional>

namespace archiver {
namespace {

bool IsUnicodeSpace(char32_t c) {
  switch (c) {
    case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case U' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Decodes the code point at `pos` and advances past it; nullopt for bytes
// that are not well-formed UTF-8 (overlong forms and surrogates included).
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos) {
  // `pos` must be inside `text`; it moves only on success.
  const auto lead = static_cast<std::uint8_t>(text[pos]);
  int length = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    // `minimum` is the smallest code point that needs this length. The check at the end uses it to
    // refuse overlong forms: C0 A0 would give 0x20, which is under 0x80.
    length = 2, c = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (pos + length > text.size()) return std::nullopt;
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each byte adds six bits: E3 80 80 goes from 3 to 0xC0 to 0x3000.
    c = (c << 6) | (next & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  pos += length;
  return c;
}

}  // namespace

bool IsBlank(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = DecodeUtf8(text, pos);
    if (!c || !IsUnicodeSpace(*c)) return false;
  }
  return true;
}

}  // namespace archiver
