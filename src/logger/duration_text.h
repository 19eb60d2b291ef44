#pragma once

// How log lines write durations.

#include <chrono>
#include <string>

namespace logger {

// A duration the way operators read it in log lines: "1.5s", "2m30s",
// "1h0m0s", "250ms", "1.2µs", "800ns", "0s".
std::string DurationText(std::chrono::nanoseconds duration);

}  // namespace logger
