#pragma once

// What the backup generators share: the fleet's clock and group count,
// cheap, stable filler that differs from record to record, and the one rule
// the bare calls read off generated settings (whether a record follows its
// group's).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace bench {

inline constexpr std::size_t kGroups = 16;
inline constexpr std::int64_t kEpochMs = 1'700'000'000'000;

// splitmix64.
inline std::uint64_t Mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// 64 hexadecimal digits, the length of a SHA-256 digest.
inline std::string Hex64(std::uint64_t seed) {
  std::string hex;
  for (int i = 0; i < 4; ++i) hex += fmt::format("{:016x}", Mix(seed + static_cast<std::uint64_t>(i)));
  return hex;
}

// Whether a kiosk or service instance follows its group's settings: only
// settings the group applied are.
inline bool InheritsGroupPolicy(std::string_view settings_status, std::string_view settings_type) {
  return settings_status == "APPLIED" && settings_type == "BY_GROUP";
}

}  // namespace bench
