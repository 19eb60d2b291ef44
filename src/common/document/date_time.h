#pragma once

// A stored date-time: a UTC instant with millisecond precision. Its empty
// value is the zero time 0001-01-01T00:00:00Z, not 1970: a record's unset
// date-time is written as that instant (or left out where the field says so),
// while a time of 0 ms is 1970-01-01T00:00:00Z and always written.

#include <chrono>
#include <compare>
#include <cstdint>

namespace document {

class DateTime {
 public:
  using TimePoint = std::chrono::sys_time<std::chrono::milliseconds>;

  // Milliseconds from 1970-01-01T00:00:00Z back to 0001-01-01T00:00:00Z.
  static constexpr std::int64_t kZeroUnixMilli = -62135596800000;

  // The zero time.
  constexpr DateTime() = default;

  // From a ms time: signed milliseconds since 1970-01-01T00:00:00Z.
  static constexpr DateTime FromUnixMilli(std::int64_t ms) { return DateTime(ms); }
  // From a clock reading, cut down to the whole millisecond at or before it.
  static DateTime FromTimePoint(std::chrono::system_clock::time_point when) {
    return DateTime(std::chrono::floor<std::chrono::milliseconds>(when).time_since_epoch().count());
  }
  static DateTime Now() { return FromTimePoint(std::chrono::system_clock::now()); }

  // Whole milliseconds since 1970-01-01T00:00:00Z.
  constexpr std::int64_t UnixMilli() const { return unix_ms_; }
  constexpr TimePoint ToTimePoint() const { return TimePoint(std::chrono::milliseconds(unix_ms_)); }
  constexpr bool IsZero() const { return unix_ms_ == kZeroUnixMilli; }

  friend constexpr auto operator<=>(const DateTime&, const DateTime&) = default;

 private:
  constexpr explicit DateTime(std::int64_t unix_ms) : unix_ms_(unix_ms) {}
  std::int64_t unix_ms_ = kZeroUnixMilli;
};

}  // namespace document
