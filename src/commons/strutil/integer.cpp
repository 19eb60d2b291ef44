/*
 * Checks the form of a decimal number first and converts it afterwards, so that bad syntax and a
 * value out of range give different causes.
 */
#include "commons/strutil/integer.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace strutil {

errors::Error NumberError(std::string_view operation, std::string_view text, const errors::Error& cause) {
  return errors::Error::WithCause(fmt::format("{}: parsing {:?}: {}", operation, text, cause.message()),
                                  cause);
}

Result<std::int64_t> ParseInt(std::string_view text) {
  // from_chars takes a "-" but no "+"; the sign is checked here, the digits there.
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // Just one sign was removed, so "", "+" and "+-5" all fail here. Without this check "+-5" would
  // reach from_chars as "-5" and be accepted.
  const bool all_digits =
      !digits.empty() && std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
  if (!all_digits) return Fail(NumberError("ParseInt", text, ErrSyntax));

  // A "-" stays in the text, which lets the lowest value, -9223372036854775808, be read directly.
  const std::string_view number = text.front() == '+' ? digits : text;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec == std::errc::result_out_of_range) return Fail(NumberError("ParseInt", text, ErrRange));
  if (ec != std::errc() || end != number.data() + number.size()) {
    return Fail(NumberError("ParseInt", text, ErrSyntax));
  }
  return value;
}

}  // namespace strutil
