#include "vx8importer/verify/verification.h"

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
  CountDifference({comparison.collection, comparison.identity, comparison.found ? comparison.differing_keys
                                                                                : std::vector<std::string>()});
}

Verification& Verification::operator+=(const Verification& other) {
  verified_ += other.verified_;
  missing_ += other.missing_;
  different_ += other.different_;
  for (const Difference& difference : other.shown_) {
    if (shown_.size() == kShownDifferences) break;
    shown_.push_back(difference);
  }
  return *this;
}

}  // namespace vx8importer
