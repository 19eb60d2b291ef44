#include "common/backuprecord/go_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace backuprecord {

std::string GoJsonNumber(double value) {
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // Below 2^53 every whole number is a double of its own, so its shortest
  // digits are exactly its decimal digits: the common case, written directly.
  constexpr double kExactWholeNumbers = 9007199254740992.0;
  if (std::fabs(value) < kExactWholeNumbers && std::trunc(value) == value) {
    return std::to_string(static_cast<std::int64_t>(value));
  }
  // Shortest round-trip digits, always in the form d.ddde±XX.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string scientific(buffer, result.ptr);

  const double magnitude = std::fabs(value);
  if (magnitude < 1e-6 || magnitude >= 1e21) {
    // Go writes a one-digit negative exponent without its leading zero.
    const std::size_t n = scientific.size();
    if (n >= 4 && scientific[n - 4] == 'e' && scientific[n - 3] == '-' && scientific[n - 2] == '0') {
      scientific.erase(n - 2, 1);
    }
    return scientific;
  }

  const std::size_t e = scientific.find('e');
  const std::string_view mantissa(scientific.data(), e);
  const int exponent = std::stoi(scientific.substr(e + 1));
  std::string text;
  std::string digits;
  for (const char c : mantissa) {
    if (c == '-') {
      text += '-';
    } else if (c != '.') {
      digits += c;
    }
  }
  // The decimal point sits after `point` digits; digits missing before it are zeros.
  const int point = exponent + 1;
  const int count = static_cast<int>(digits.size());
  if (point <= 0) {
    text += "0.";
    text.append(static_cast<std::size_t>(-point), '0');
    text += digits;
  } else if (point >= count) {
    text += digits;
    text.append(static_cast<std::size_t>(point - count), '0');
  } else {
    text += digits.substr(0, static_cast<std::size_t>(point));
    text += '.';
    text += digits.substr(static_cast<std::size_t>(point));
  }
  return text;
}

}  // namespace backuprecord
