/*
 * Converts between levels and names through one table, using the enum's numeric value as the
 * index.
 */
#include "logger/level.h"

#include <array>
#include <string>

#include "commons/strutil/ascii.h"

namespace logger {
namespace {

// Must stay in the order of Level: kWarn is 2, and kNames[2] is "warn".
constexpr std::array<std::string_view, 7> kNames{"debug", "info", "warn", "error", "dpanic", "panic", "fatal"};

}  // namespace

Level ParseLevel(std::string_view text) {
  const std::string lower = strutil::ToLowerASCII(text);
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == lower) return static_cast<Level>(i);
  }
  return Level::kInfo;
}

std::string_view LevelName(Level level) { return kNames[static_cast<std::size_t>(level)]; }

}  // namespace logger
