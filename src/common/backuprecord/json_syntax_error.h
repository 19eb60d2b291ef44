#pragma once

// The error text of a JSON text that does not parse. It names where reading
// stopped, never what was read there: a backup line may hold a password, a
// private key or a device's `apiKey`, and the parser's own messages quote the
// text around the fault.

#include <cstddef>
#include <string>
#include <string_view>

namespace backuprecord {

// The error text of a number beyond a double's range, which every backup
// JSON reader refuses alike.
inline constexpr std::string_view kNumberOutOfRange = "invalid JSON: number out of range";

// `position` is the parser's count of characters read when it gave up; past
// the last of `input_size` characters, the text ended too early.
std::string JsonSyntaxError(std::size_t position, std::size_t input_size);

}  // namespace backuprecord
