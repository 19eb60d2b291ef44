#pragma once

// Dotted numeric versions such as "10.0.2508".

#include <string_view>

#include "errors/error.h"

namespace strutil {

inline const errors::Error ErrInvalidVersionFormat("invalid version format");

// -1, 0 or 1 as `left` is below, equal to or above `right`. Parts are compared
// as numbers from the left, a missing part counts as 0 ("10.1" equals
// "10.1.0"); a part that is not a whole number fails with
// ErrInvalidVersionFormat.
Result<int> CompareVersions(std::string_view left, std::string_view right);

}  // namespace strutil
