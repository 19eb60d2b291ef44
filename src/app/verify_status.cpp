/*
 * Maps a verification's outcome to one log line and an exit status. The two counts are prepared
 * first because both error lines carry them; the outcome alone picks the status.
 */
#include "app/verify_status.h"

#include <cstdint>

#include "logger/logger.h"

namespace app {

ExitStatus VerifyStatus(const vx8importer::VerifySummary& verification) {
  const vx8importer::Verification found = verification.All();
  const logger::Field missing = logger::Int("missing", static_cast<std::int64_t>(found.missing()));
  const logger::Field different = logger::Int("different", static_cast<std::int64_t>(found.different()));
  switch (verification.Outcome()) {
    case vx8importer::VerifyOutcome::kAllEqual:
      logger::Info("VX8 importer verify found everything in place");
      return kExitSuccess;
    case vx8importer::VerifyOutcome::kDifferences:
      logger::Error("VX8 importer verify found differences", {missing, different});
      return kExitVerifyDifferences;
    case vx8importer::VerifyOutcome::kNotChecked:
      // Leaves the switch for the ending below, so a value matching no case also returns
      // kExitFailure.
      break;
  }
  logger::Error("VX8 importer verify could not check every step", {missing, different});
  return kExitFailure;
}

}  // namespace app
