#pragma once

// Trimming a repeated character off the end of a text: base URLs lose their
// trailing "/" before paths are joined to them, so that no path follows "//".

#include <string_view>

namespace strutil {

// `text` without the run of `c` at its end.
constexpr std::string_view TrimRight(std::string_view text, char c) {
  while (text.ends_with(c)) text.remove_suffix(1);
  return text;
}

}  // namespace strutil
