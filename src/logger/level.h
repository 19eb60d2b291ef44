#pragma once

// Log levels and their names.

#include <string_view>

namespace logger {

// Lowest first.
enum class Level { kDebug, kInfo, kWarn, kError, kDPanic, kPanic, kFatal };

// A level name in any letter case; "" and unknown names mean info.
Level ParseLevel(std::string_view text);

// "debug", "info", ...
std::string_view LevelName(Level level);

}  // namespace logger
