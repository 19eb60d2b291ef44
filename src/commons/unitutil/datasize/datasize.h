#pragma once

// Sizes written with units that are powers of 1024: "20MB", "1.5 gb", "512k".

#include <cstdint>
#include <string_view>

#include "errors/error.h"

namespace datasize {

inline const errors::Error ErrInvalidFormat("invalid format");

// A count of bytes.
struct ByteSize {
  std::int64_t bytes = 0;

  // Reads a number with an optional fraction and a unit ("b", "byte", "k",
  // "kb", "kilo", "kilobyte", "kilobytes", and likewise m, g, t, p, e; any
  // letter case; blanks anywhere are ignored). The empty text is 0.
  //  - not a number followed by letters: ErrInvalidFormat, size unchanged;
  //  - unit missing or unknown: a syntax error (strutil::ErrSyntax), size 0;
  //  - more than the unit can hold in 64 bits: a range error
  //    (strutil::ErrRange), size set to the largest signed 64-bit value.
  // Fractions of a byte are dropped.
  Status UnmarshalText(std::string_view text);
};

Result<ByteSize> ParseString(std::string_view text);

}  // namespace datasize
