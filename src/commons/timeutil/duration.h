#pragma once

// Durations written with calendar-like units, as log retention is given:
// "30d", "1y2M", "2h30m".

#include <chrono>
#include <string_view>

#include "errors/error.h"

namespace timeutil {

inline const errors::Error ErrInvalidFormat("invalid format");

// Up to six parts, each decimal digits and a unit letter, in the fixed order
// y (365 days), M (30 days), d, h, m, s, each at most once; units are
// case-sensitive. Spaces around the text are ignored; an empty text is 0.
// Anything else fails with ErrInvalidFormat; a number or a sum beyond the
// signed 64-bit nanosecond range fails with a range error (strutil::ErrRange).
Result<std::chrono::nanoseconds> ParseDuration(std::string_view text);

}  // namespace timeutil
