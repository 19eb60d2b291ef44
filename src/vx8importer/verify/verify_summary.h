#pragma once

// The account of one verification (-verify): for each settings step and
// each product type, how many stored documents and objects were found equal
// to what the import writes, how many were missing and how many differed,
// then the first differences (verification.h). Logged as one info line
// "Verify summary" and, for a person at a terminal, drawn as a short table.
//
// A verification ends with one of three outcomes: everything there and
// equal; something missing or different; or a step that could not be
// checked (it failed, or was not reached), whatever the others found.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "vx8importer/verify/verification.h"

namespace vx8importer {

enum class CheckState { kNotReached, kChecked, kFailed };

struct StepVerification {
  CheckState state = CheckState::kNotReached;
  Verification found;
};

// One product type's instance and group records and vpack files; `failed`
// counts what could not be checked (a record or a vpack version folder),
// `unimportable` the records the import refuses too (they cannot be read or
// converted), which change no outcome.
struct ProductVerification {
  Verification instances;
  Verification groups;
  Verification vpack;
  std::uint64_t failed = 0;
  std::uint64_t unimportable = 0;

  ProductVerification& operator+=(const ProductVerification& other) {
    instances += other.instances;
    groups += other.groups;
    vpack += other.vpack;
    failed += other.failed;
    unimportable += other.unimportable;
    return *this;
  }
};

// By product type, in byte order.
using ProductVerifications = std::map<std::string, ProductVerification, std::less<>>;

enum class VerifyOutcome { kAllEqual, kDifferences, kNotChecked };

struct VerifySummary {
  StepVerification regcode;
  StepVerification mail_settings;
  bool newer_mail_form = false;
  StepVerification inventory;  // the step as a whole; its findings are in `products`
  StepVerification secure_connection;
  ProductVerifications products;

  VerifyOutcome Outcome() const;
  // Every step's and product's findings, in report order.
  Verification All() const;

  // The "Verify summary" line.
  void Log() const;
  // The same counts, then the first differences, as lines of text for a
  // person, ending in a line break.
  std::string Table() const;
};

}  // namespace vx8importer
