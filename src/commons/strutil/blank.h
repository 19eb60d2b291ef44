#pragma once

// White space in the Unicode sense: spaces, tabs, line breaks, the no-break
// space and the other Unicode space separators. Text is read as UTF-8; a byte
// sequence that is not valid UTF-8 is never white space.

#include <string_view>

namespace strutil {

// True when the text is empty or holds nothing but white space.
bool IsBlank(std::string_view text);

// The text without white space at either end.
std::string_view TrimSpace(std::string_view text);

}  // namespace strutil
