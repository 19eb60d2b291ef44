#pragma once

// How log lines write times.

#include <chrono>
#include <string>

namespace logger {

// The local time to the second with its zone as "Z" or "+01:00":
// 2025-01-02T03:04:05Z.
std::string Rfc3339Seconds(std::chrono::system_clock::time_point time);

// The local time to the millisecond with its zone as "Z" or "+0100":
// 2025-01-02T03:04:05.678Z.
std::string Iso8601Millis(std::chrono::system_clock::time_point time);

}  // namespace logger
