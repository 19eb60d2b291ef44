#pragma once

// What a product importer did with what it was given, for the run's summary.
// Failures stay errors; a record refused because the target already holds it
// is a failure too (the products importer logs it as every failed record),
// told apart by its kind (errors::IsAlreadyExists).

#include <cstdint>

#include "vx8importer/pass.h"
#include "vx8importer/verify/verification.h"

namespace vx8importer {

// What became of one inventory record that did not fail.
enum class RecordOutcome {
  kImported,          // written (a scanning-service record rewritten in place counts here)
  kSkippedAsPresent,  // already stored, left as it is, not an error
  kNoImporter,        // no importer for its product type: skipped, not an error
};

// What became of one product's vpack folder: the files uploaded (or, in a
// preview, that would be; in a verification, that were checked) with their
// bytes, the version folders that failed and were left, and in a
// verification what the store was found to hold.
struct VpackOutcome {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t failed_folders = 0;
  Verification verification;

  VpackOutcome& operator+=(const VpackOutcome& other) {
    files += other.files;
    bytes += other.bytes;
    failed_folders += other.failed_folders;
    verification += other.verification;
    return *this;
  }
};

}  // namespace vx8importer
