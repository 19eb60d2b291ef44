/*
 * Compares two versions part by part as numbers and stops at the first difference, so "1.10" is
 * above "1.9". The parts are views into the caller's texts.
 */
#include "commons/strutil/version.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "commons/strutil/integer.h"

namespace strutil {
namespace {

std::vector<std::string_view> SplitAtDots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto dot = text.find('.');
    // Without a dot this takes the whole rest, so there is at least one part. An empty text gives
    // one empty part, which ParseInt refuses.
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

Result<int> CompareVersions(std::string_view left, std::string_view right) {
  const auto left_parts = SplitAtDots(left);
  const auto right_parts = SplitAtDots(right);
  const auto number_at = [](const std::vector<std::string_view>& parts, std::size_t i) -> Result<std::int64_t> {
    if (i >= parts.size()) return 0;
    auto number = ParseInt(parts[i]);
    if (!number) return Fail(ErrInvalidVersionFormat);
    return number;
  };
  for (std::size_t i = 0; i < std::max(left_parts.size(), right_parts.size()); ++i) {
    const auto l = number_at(left_parts, i);
    if (!l) return Fail(l.error());
    const auto r = number_at(right_parts, i);
    if (!r) return Fail(r.error());
    // Later parts are not read once two differ: "2.x" against "1.0" gives 1, not an error.
    if (*l != *r) return *l < *r ? -1 : 1;
  }
  return 0;
}

}  // namespace strutil
