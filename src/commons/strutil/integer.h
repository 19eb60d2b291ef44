#pragma once

// Reading whole numbers written in decimal: an optional "+" or "-", then
// decimal digits (leading zeros allowed), nothing else, not even blanks.

#include <cstdint>
#include <string_view>

#include "errors/error.h"

namespace strutil {

// Causes of the number errors below, for errors::Is.
inline const errors::Error ErrSyntax("invalid syntax");
inline const errors::Error ErrRange("value out of range");

// A number error such as `ParseInt: parsing "12abc": invalid syntax`: the
// operation, the text and the cause (ErrSyntax or ErrRange).
errors::Error NumberError(std::string_view operation, std::string_view text, const errors::Error& cause);

// The signed 64-bit number the text holds.
Result<std::int64_t> ParseInt(std::string_view text);

}  // namespace strutil
