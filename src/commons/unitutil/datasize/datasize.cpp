/*
 * Turns a size with a unit into bytes. UnmarshalText removes spaces, checks the form with a moving
 * position, then reads the number and looks the unit up in a table of lower-case spellings. The
 * product is computed as a double and tested against the 64-bit range before it is converted.
 */
#include "commons/unitutil/datasize/datasize.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string>
#include <vector>

#include "commons/strutil/ascii.h"
#include "commons/strutil/blank.h"
#include "commons/strutil/integer.h"

namespace datasize {
namespace {

// The multipliers are powers of two, so turning them into a double loses nothing.
struct Unit {
  std::vector<std::string_view> spellings;
  std::int64_t multiplier;
  double largest;  // the largest number of this unit whose byte count fits in 63 bits
};

constexpr std::int64_t kKilo = 1LL << 10;

// The plain byte units have no limit of their own; the range of the result is
// checked for them below.
const std::array<Unit, 7> kUnits{{
    {{"b", "byte"}, 1, std::numeric_limits<double>::infinity()},
    {{"k", "kb", "kilo", "kilobyte", "kilobytes"}, kKilo, 9007199254740991.0},
    {{"m", "mb", "mega", "megabyte", "megabytes"}, kKilo << 10, 8796093022207.0},
    {{"g", "gb", "giga", "gigabyte", "gigabytes"}, kKilo << 20, 8589934591.0},
    {{"t", "tb", "tera", "terabyte", "terabytes"}, kKilo << 30, 8388607.0},
    {{"p", "pb", "peta", "petabyte", "petabytes"}, kKilo << 40, 8191.0},
    {{"e", "eb", "exa", "exabyte", "exabytes"}, kKilo << 50, 7.0},
}};

// The result points into the table, which lasts as long as the program, and not into the text
// passed in.
const Unit* FindUnit(std::string_view lower_case) {
  for (const Unit& unit : kUnits) {
    if (std::ranges::find(unit.spellings, lower_case) != unit.spellings.end()) return &unit;
  }
  return nullptr;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

Status ByteSize::UnmarshalText(std::string_view text) {
  std::string compact;
  for (char c : strutil::TrimSpace(text)) {
    if (c != ' ') compact.push_back(c);
  }
  // Nothing but blanks means zero and needs no unit, unlike a bare number.
  if (compact.empty()) {
    bytes = 0;
    return {};
  }

  // digits, an optional fraction, optional letters, nothing else
  std::size_t pos = 0;
  // Moves the shared pos over matching characters and returns how many there were, so that 0
  // reveals a missing digit run.
  const auto skip = [&](auto predicate) {
    const std::size_t from = pos;
    while (pos < compact.size() && predicate(compact[pos])) ++pos;
    return pos - from;
  };
  if (skip(IsDigit) == 0) return Fail(ErrInvalidFormat);
  if (pos < compact.size() && compact[pos] == '.') {
    ++pos;
    // A point needs digits on both sides: "5.kb" fails here, ".5kb" already at the check above.
    if (skip(IsDigit) == 0) return Fail(ErrInvalidFormat);
  }
  const std::size_t number_end = pos;
  skip(IsLetter);
  if (pos != compact.size()) return Fail(ErrInvalidFormat);

  double number = 0;
  // The range ends at number_end, so the unit letters, among them the "e" that could begin an
  // exponent, are kept out of the number.
  const auto parsed = std::from_chars(compact.data(), compact.data() + number_end, number);
  if (parsed.ec != std::errc() || parsed.ptr != compact.data() + number_end) return Fail(ErrInvalidFormat);

  const Unit* unit = FindUnit(strutil::ToLowerASCII(std::string_view(compact).substr(number_end)));
  // No spelling is empty, so "20" without a unit ends here as well.
  if (unit == nullptr) {
    bytes = 0;
    return Fail(strutil::NumberError("UnmarshalText", compact, strutil::ErrSyntax));
  }
  // 2^63 is exact in a double; any product from it up does not fit.
  const double product = number * static_cast<double>(unit->multiplier);
  // Has to come before the cast, because converting a double outside the target's range is
  // undefined. For plain bytes the first test cannot hold, as their limit is infinity, and the
  // product alone decides.
  if (number > unit->largest || product >= 9223372036854775808.0) {
    bytes = std::numeric_limits<std::int64_t>::max();
    return Fail(strutil::NumberError("UnmarshalText", compact, strutil::ErrRange));
  }
  // The cast cuts towards zero: "1.5gb" gives 1610612736, and "1.5b" gives 1.
  bytes = static_cast<std::int64_t>(product);
  return {};
}

Result<ByteSize> ParseString(std::string_view text) {
  ByteSize size;
  // On failure the caller gets just the error; the value UnmarshalText left in size is dropped.
  if (auto status = size.UnmarshalText(text); !status) return Fail(status.error());
  return size;
}

}  // namespace datasize
