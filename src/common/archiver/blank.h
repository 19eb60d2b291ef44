#pragma once

#include <string_view>

namespace archiver {

// True when `text` is empty or holds only Unicode white space. The text is
// read as UTF-8; a byte sequence that is not valid UTF-8 is not blank.
bool IsBlank(std::string_view text);

}  // namespace archiver
