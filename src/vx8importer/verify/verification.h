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
  // The line of the inventory record it belongs to, from 1; 0 for what no
  // record holds (settings, vpack files). Orders what is shown.
  std::uint64_t line = 0;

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
  // Stamps every difference counted so far with the line of its record.
  void AtLine(std::uint64_t line);
  // Everything `other` counted. The differences shown stay the first by
  // their record's line (in counting order within one record), so counts
  // that workers made apart, each in file order, add up to what one thread
  // would show.
  Verification& operator+=(const Verification& other);

  std::uint64_t verified() const { return verified_; }
  std::uint64_t missing() const { return missing_; }
  std::uint64_t different() const { return different_; }
  // The first differences, at most kShownDifferences: in counting order,
  // or by their record's line where counts of several threads were added.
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
