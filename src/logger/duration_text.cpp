/*
 * Picks the form by magnitude: below one second a single decimal number in ns, µs or ms, from one
 * second on a text built from the seconds leftwards to minutes and hours.
 */
#include "logger/duration_text.h"

#include <cstdint>

#include <fmt/format.h>

namespace logger {
namespace {

// "whole" and, when not zero, "." and the fraction's digits without trailing zeros.
std::string Decimal(std::uint64_t value, std::uint64_t unit, int digits) {
  std::string text = std::to_string(value / unit);
  // Padding to `digits` keeps the fraction's leading zeros, so `unit` must be 10 to the power of
  // `digits`: 1'050 with unit 1'000 gives "050", trimmed to "05", and the result is "1.05".
  std::string fraction = fmt::format("{:0{}}", value % unit, digits);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

}  // namespace

std::string DurationText(std::chrono::nanoseconds duration) {
  const std::int64_t count = duration.count();
  if (count == 0) return "0s";
  // The magnitude of the most negative count does not fit in int64.
  const std::uint64_t n = count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  const std::string sign = count < 0 ? "-" : "";
  if (n < 1'000) return sign + std::to_string(n) + "ns";
  if (n < 1'000'000) return sign + Decimal(n, 1'000, 3) + "µs";
  if (n < 1'000'000'000) return sign + Decimal(n, 1'000'000, 6) + "ms";

  const std::uint64_t seconds = n / 1'000'000'000;
  // Seconds within the minute and the sub-second rest, joined in nanoseconds: 90.5 s leaves
  // 30'500'000'000, hence "30.5s" and finally "1m30.5s".
  std::string text = Decimal(seconds % 60 * 1'000'000'000 + n % 1'000'000'000, 1'000'000'000, 9) + "s";
  const std::uint64_t minutes = seconds / 60;
  if (minutes == 0) return sign + text;
  text = std::to_string(minutes % 60) + "m" + text;
  const std::uint64_t hours = minutes / 60;
  if (hours == 0) return sign + text;
  return sign + std::to_string(hours) + "h" + text;
}

}  // namespace logger
