#pragma once

// Letter case in the ASCII sense, where only A-Z and a-z have a case: header
// names, option words, record keys matched regardless of case.

#include <string>
#include <string_view>

namespace strutil {

constexpr char ToLowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when the texts differ at most in the case of ASCII letters.
constexpr bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToLowerASCII(a[i]) != ToLowerASCII(b[i])) return false;
  }
  return true;
}

// `text` with its ASCII letters in lower case; other bytes as they are.
inline std::string ToLowerASCII(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ToLowerASCII(c);
  return lower;
}

}  // namespace strutil
