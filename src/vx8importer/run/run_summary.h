#pragma once

// The account of one run that reached the product inventory: which settings
// steps ran, and what every inventory record and vpack folder came to (the
// products importer's tally). Logged as one info line "Import summary" and,
// for a person at a terminal, drawn as a short table.
//
// A preview run (-dryRun) keeps the same account of what the import would
// do; its line says so with `dryRun` true.

#include <cstdint>
#include <string>

#include "vx8importer/inventory/import_tally.h"

namespace vx8importer {

enum class StepState { kNotReached, kDone, kFailed };

struct RunSummary {
  bool dry_run = false;
  StepState regcode = StepState::kNotReached;
  StepState mail_settings = StepState::kNotReached;
  bool newer_mail_form = false;
  StepState secure_connection = StepState::kNotReached;
  ImportTally inventory;

  // The "Import summary" line.
  void Log() const;
  // The same counts as lines of text for a person, ending in a line break;
  // then the first failed records (FailedRecords::kMaxListed) and how many
  // more failed.
  std::string Table() const;
};

}  // namespace vx8importer
