/*
 * Tallies comparison outcomes and keeps a capped list of differences to show. The counters go on
 * past the cap, and merging orders the list by line, so a record's differences need their AtLine
 * stamp before they are added to another tally.
 */
#include "vx8importer/verify/verification.h"

#include <algorithm>

#include <fmt/format.h>

namespace vx8importer {

std::string Difference::Text() const {
  if (missing()) return fmt::format("{}, {}: missing", collection, identity);
  return fmt::format("{}, {}: {}", collection, identity, fmt::join(keys, ", "));
}

void Verification::CountDifference(Difference difference) {
  ++(difference.missing() ? missing_ : different_);
  if (shown_.size() < kShownDifferences) shown_.push_back(std::move(difference));
}

void Verification::Count(const mongodb::StoredComparison& comparison) {
  if (comparison.equal()) {
    CountVerified();
    return;
  }
  // Keys are dropped for a document that was not found, since an empty list marks it as missing.
  CountDifference({comparison.collection, comparison.identity, comparison.found ? comparison.differing_keys
                                                                                : std::vector<std::string>()});
}

void Verification::AtLine(std::uint64_t line) {
  for (Difference& difference : shown_) difference.line = line;
}

Verification& Verification::operator+=(const Verification& other) {
  verified_ += other.verified_;
  missing_ += other.missing_;
  different_ += other.different_;
  // With 15 shown here and 10 in `other`, the list grows to 25 and is cut to 20; the counters keep
  // all 25, so not_shown() gives 5.
  shown_.insert(shown_.end(), other.shown_.begin(), other.shown_.end());
  // Each side holds its first differences by line; the first of both are
  // among them. Stable, so one record's keep their counting order.
  std::ranges::stable_sort(shown_, {}, &Difference::line);
  if (shown_.size() > kShownDifferences) shown_.resize(kShownDifferences);
  return *this;
}

}  // namespace vx8importer
