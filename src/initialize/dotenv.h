#pragma once

// The ".env" file: NAME=value lines that fill in the process environment.
//
//   # a comment
//   SERVICE_NAME=vx8importer          # comment after an unquoted value
//   export AWS_ACCESS_KEY_ID = 'literal text, $ and # included'
//   GREETING="first line\nsecond line"
//
// Single quotes keep everything literally; double quotes understand \n, \r,
// \t, \" and \\; both may span lines. There is no variable expansion.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/error.h"

namespace initialize {

using DotenvEntries = std::vector<std::pair<std::string, std::string>>;

// The entries in file order; a name given twice keeps its last value. A
// leading UTF-8 byte-order mark is passed over. Errors give the line number
// and never a value.
Result<DotenvEntries> ParseDotenv(std::string_view text);

// A ".env" holds a handful of settings; far more is not one.
inline constexpr std::size_t kMaxDotenvBytes = 1024 * 1024;

// Sets every entry of the file that is not in the environment yet (a variable
// set to "" counts as set). A file that is missing, unreadable or malformed
// sets nothing and is reported as an error.
Status LoadDotenv(const std::string& path);

}  // namespace initialize
