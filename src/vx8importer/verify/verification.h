#pragma once

// What a verification (-verify) found for one kind of stored thing: how many
// were there and equal to what the import writes, how many were missing and
// how many differed, and the first differences, each naming where the thing
// is and which of its keys differ. Never a value: a password that differs is
// named, not shown.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/mongodb/stored_comparison.h"

namespace vx8importer {

// One stored thing found missing or different.
struct Difference {
  std::string collection;         // a collection's name, or an object's bucket
  std::string identity;           // its identifying keys with their values, or the object's key
  std::vector<std::string> keys;  // the keys that differ; none when the thing is missing

  bool missing() const { return keys.empty(); }
  // "<collection>, <identity>: <key>, <key>" or "<collection>, <identity>: missing".
  std::string Text() const;
};

class Verification {
 public:
  // Differences kept to be shown; the rest are only counted.
  static constexpr std::size_t kShownDifferences = 20;

  void CountVerified() { ++verified_; }
  // `difference` missing or different, by its keys.
  void CountDifference(Difference difference);
  // A stored document's comparison with what the import writes into it.
  void Count(const mongodb::StoredComparison& comparison);
  // Everything `other` counted, its differences after this one's.
  Verification& operator+=(const Verification& other);

  std::uint64_t verified() const { return verified_; }
  std::uint64_t missing() const { return missing_; }
  std::uint64_t different() const { return different_; }
  // The first differences in the order they were counted, at most kShownDifferences.
  const std::vector<Difference>& shown() const { return shown_; }
  // Differences counted beyond those shown.
  std::uint64_t not_shown() const { return missing_ + different_ - shown_.size(); }
  bool all_equal() const { return missing_ == 0 && different_ == 0; }

 private:
  std::uint64_t verified_ = 0;
  std::uint64_t missing_ = 0;
  std::uint64_t different_ = 0;
  std::vector<Difference> shown_;
};

}  // namespace vx8importer
