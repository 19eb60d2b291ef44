#pragma once

// Environment lookups with defaults. A variable that is unset or set to the
// empty text always gives the default. Reads and writes made here are
// serialised, because the log-configuration reload task writes variables
// while the main task may read them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace envutil {

// The variable's value, if it is set (possibly to "").
std::optional<std::string> Lookup(std::string_view name);

std::string GetStringOrDefault(std::string_view name, std::string_view default_value);

// A signed decimal whole number ("+7", "-3", "007"); anything else gives the default.
std::int64_t GetIntOrDefault(std::string_view name, std::int64_t default_value);

// "1", "t", "T", "TRUE", "true", "True" and "0", "f", "F", "FALSE", "false",
// "False"; any other text gives the default.
bool GetBoolOrDefault(std::string_view name, bool default_value);

// Sets the variable; false when the name or value can't be stored.
bool Set(std::string_view name, std::string_view value);

// Sets the variable only if it isn't set yet (an empty value counts as set).
bool SetIfUnset(std::string_view name, std::string_view value);

}  // namespace envutil
