/*
 * Reads a duration in two passes: the first checks the form and records each digit run with its
 * unit, the second converts and adds up. A malformed text is therefore reported as such even if an
 * earlier number is too large.
 */
#include "commons/timeutil/duration.h"

#include <array>
#include <cstdint>

#include "commons/strutil/integer.h"

namespace timeutil {
namespace {

struct Unit {
  char letter;
  std::int64_t nanoseconds;
};

// In the order the parts must appear.
constexpr std::array<Unit, 6> kUnits{{
    {'y', 365LL * 24 * 3600 * 1'000'000'000},
    {'M', 30LL * 24 * 3600 * 1'000'000'000},
    {'d', 24LL * 3600 * 1'000'000'000},
    {'h', 3600LL * 1'000'000'000},
    {'m', 60LL * 1'000'000'000},
    {'s', 1'000'000'000LL},
}};

struct Part {
  std::string_view digits;
  std::int64_t unit_nanoseconds;
};

}  // namespace

Result<std::chrono::nanoseconds> ParseDuration(std::string_view text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  while (text.ends_with(' ')) text.remove_suffix(1);

  // The whole text must have the form first; numbers are read afterwards.
  std::array<Part, kUnits.size()> parts{};
  std::size_t part_count = 0;
  std::size_t next_unit = 0;  // units before this one were used or skipped
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t digits_begin = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == digits_begin || pos == text.size()) return Fail(ErrInvalidFormat);
    // The search starts behind the last unit used, which enforces both order and single use. In
    // "2h30m" the "m" is found after "h"; in "30m2h" the "h" lies before the starting point and
    // the text fails. It also keeps part_count within the array.
    std::size_t unit = next_unit;
    while (unit < kUnits.size() && kUnits[unit].letter != text[pos]) ++unit;
    if (unit == kUnits.size()) return Fail(ErrInvalidFormat);
    parts[part_count++] = {text.substr(digits_begin, pos - digits_begin), kUnits[unit].nanoseconds};
    next_unit = unit + 1;
    ++pos;
  }

  std::int64_t total = 0;
  for (std::size_t i = 0; i < part_count; ++i) {
    const auto number = strutil::ParseInt(parts[i].digits);
    // The part holds digits only, so what can fail here is the range.
    if (!number) return Fail(number.error());
    std::int64_t nanoseconds = 0;
    // Both steps are checked because signed overflow is undefined: 292y still fits in 64 bits,
    // 293y does not.
    if (__builtin_mul_overflow(*number, parts[i].unit_nanoseconds, &nanoseconds) ||
        __builtin_add_overflow(total, nanoseconds, &total)) {
      return Fail(strutil::NumberError("ParseDuration", text, strutil::ErrRange));
    }
  }
  return std::chrono::nanoseconds(total);
}

}  // namespace timeutil
