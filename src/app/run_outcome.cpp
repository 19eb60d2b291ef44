/*
 * Turns a finished run's summary into its closing log line and exit status. ReportCompletedRun
 * takes the counts from FailuresOf, and they alone pick the status; dry_run changes just the
 * wording.
 */
#include "app/run_outcome.h"

#include "logger/logger.h"

namespace app {

RunFailures FailuresOf(const vx8importer::RunSummary& summary) {
  RunFailures failures;
  for (const auto& [type, counts] : summary.inventory.products()) failures.vpack_folders += counts.vpack.failed_folders;
  // failures() has to include the folders summed above, or this unsigned subtraction would wrap: 7
  // failures with 2 failed folders leave 5 records.
  failures.records = summary.inventory.failures() - failures.vpack_folders;
  return failures;
}

ExitStatus ReportCompletedRun(const vx8importer::RunSummary& summary) {
  const RunFailures failures = FailuresOf(summary);
  if (!failures.any()) {
    logger::Info(summary.dry_run ? "VX8 importer dry run completed successfully"
                                 : "VX8 importer completed successfully");
    return kExitSuccess;
  }
  logger::Warn(summary.dry_run ? "VX8 importer dry run found failures" : "VX8 importer completed with failures",
               {logger::Int("failedRecords", static_cast<std::int64_t>(failures.records)),
                logger::Int("failedFolders", static_cast<std::int64_t>(failures.vpack_folders))});
  return kExitCompletedWithFailures;
}

}  // namespace app
