/*
 * Converts between UTF-8 bytes and code points. DecodeRune alone judges whether a sequence is
 * well-formed, and the functions that check, repair or upper-case a text walk it by the length
 * returned. On length 0 the repairing ones write a replacement and move on by one byte, so the
 * loop advances and a good character right after is kept.
 */
#include "commons/strutil/utf8.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace strutil {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

// The first byte carries the length mark and the top bits, each later byte six bits under 0x80.
// U+20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

Rune DecodeRune(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[pos + i]); };
  const std::uint8_t first = byte(0);
  if (first < 0x80) return {first, 1};
  std::size_t length = 0;
  char32_t code = 0;
  // Some bad forms show only in the second byte: E0 80 80 would be a long spelling of U+0000 and
  // is refused because 0x80 is below 0xA0.
  std::uint8_t low = 0x80, high = 0xBF;  // bounds of the second byte
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2, code = first & 0x1Fu;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3, code = first & 0x0Fu;
    if (first == 0xE0) low = 0xA0;  // shorter forms exist
    if (first == 0xED) high = 0x9F;  // surrogates
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4, code = first & 0x07u;
    if (first == 0xF0) low = 0x90;  // shorter forms exist
    if (first == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return {};
  }
  // Must come before the loop, which reads up to length bytes; a sequence cut off by the end of
  // the text counts as malformed.
  if (pos + length > text.size()) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t next = byte(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {};
    code = (code << 6) | (next & 0x3Fu);
  }
  return {code, length};
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = DecodeRune(text, pos).length;
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = DecodeRune(text, pos).length;
    if (length == 0) {
      // E2 82 followed by "a" gives two replacement characters and then "a", since each bad byte
      // is judged by itself.
      out += kReplacementCharacter;
      ++pos;
    } else {
      out.append(text.substr(pos, length));
      pos += length;
    }
  }
  return out;
}

std::string ToUpperUtf8(std::string_view text) {
  // The C.UTF-8 locale carries Unicode's case mappings; built once, never freed.
  static const locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Rune rune = DecodeRune(text, pos);
    if (rune.length == 0) {
      out += kReplacementCharacter;
      ++pos;
      continue;
    }
    pos += rune.length;
    char32_t upper = rune.code_point;
    if (upper < 0x80) {
      if (upper >= 'a' && upper <= 'z') upper -= 'a' - 'A';
    } else if (utf8_locale != locale_t{}) {
      // One code point maps to one code point, but its UTF-8 length may change, hence the
      // re-encoding below. If the locale could not be created, characters beyond ASCII stay as
      // they are.
      upper = static_cast<char32_t>(towupper_l(static_cast<wint_t>(upper), utf8_locale));
    }
    AppendUtf8(out, upper);
  }
  return out;
}

}  // namespace strutil
