#pragma once

// UTF-8 text, one decoder for every reader: well-formed sequences only
// (shortest form, no surrogates, nothing above U+10FFFF); a byte that starts
// no well-formed sequence stands for U+FFFD wherever text is repaired.

#include <cstddef>
#include <string>
#include <string_view>

namespace strutil {

struct Rune {
  char32_t code_point = 0;
  std::size_t length = 0;  // 0: the byte at the position starts no well-formed sequence
};

// The character that starts at `pos` (which must be inside `text`).
Rune DecodeRune(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of the code point `cp` (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

// True when every byte of `text` belongs to a well-formed sequence.
bool IsValidUtf8(std::string_view text);

// `text` with every byte that is not part of a well-formed sequence replaced
// by U+FFFD.
std::string ValidUtf8(std::string_view text);

// `text` in upper case, character by character (Unicode simple case
// mapping); bytes that are not well-formed become U+FFFD.
std::string ToUpperUtf8(std::string_view text);

}  // namespace strutil
