#pragma once

// The last line of a verification (-verify) and its exit status: 0 when the
// target holds everything the backup implies, 3 when anything is missing or
// different (kExitVerifyDifferences), 1 when a step could not be checked.

#include "app/exit_status.h"
#include "vx8importer/verify/verify_summary.h"

namespace app {

// Logs "VX8 importer verify found everything in place" (info), "VX8 importer
// verify found differences" or "VX8 importer verify could not check every
// step" (error, with `missing` and `different`). Returns the status.
ExitStatus VerifyStatus(const vx8importer::VerifySummary& verification);

}  // namespace app
