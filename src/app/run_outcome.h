#pragma once

// The last line of a run whose import returned without a failing step, and
// the exit status that goes with it: 0 when nothing failed, 3 when records or
// vpack folders failed (kExitCompletedWithFailures). A dry run ends with the
// status the real run would end with.

#include <cstdint>

#include "app/exit_status.h"
#include "vx8importer/run/run_summary.h"

namespace app {

// What failed in an import that ran to its end.
struct RunFailures {
  // Instance and group records that failed (refusals of records already
  // present aside), and lines that are not records.
  std::uint64_t records = 0;
  std::uint64_t vpack_folders = 0;

  bool any() const { return records + vpack_folders > 0; }
};

RunFailures FailuresOf(const vx8importer::RunSummary& summary);

// Logs "VX8 importer completed successfully" (info), or the warning "VX8
// importer completed with failures" with `failedRecords` and
// `failedFolders`; a dry run's lines say "dry run". Returns the status.
ExitStatus ReportCompletedRun(const vx8importer::RunSummary& summary);

}  // namespace app
