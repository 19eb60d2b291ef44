#pragma once

// What runs that could not clean up left behind: a run ended by SIGKILL, the
// out-of-memory killer, a crash or a power loss leaves its work folder (the
// decrypted backup: private key, mail passwords) and the database driver's
// counters segment. Every run sweeps both at its start:
//
// - each "vx8importer_*" folder of the temporary folder that belongs to this
//   user and whose lock nobody holds (work_folder.h: a living run holds its
//   folder's lock until the folder is gone; a folder of an older version of
//   the tool has none) is removed, while the sweep holds its lock;
// - the "/dev/shm/mongoc-<pid>" segment of the installation's previous run
//   (its pid is in the run lock, run_lock.h) is removed when it belongs to
//   this user and that process no longer exists. Segments of other programs
//   that use the driver are never touched.
//
// One info line per thing removed ("Removed work folder of an earlier run"
// with `folder`, "Removed database driver segment of an earlier run" with
// `file`), a warning per thing that could not be. The sweep never fails the
// run: what it cannot remove is for the operator, and the next run.

#include <cstdint>
#include <optional>
#include <string>

namespace vx8importer {

// Sweeps the run's temporary folder (TempFolder()) and the driver segment of
// `previous_run` (mongodb::kDriverCountersFolder).
void SweepAbandonedRuns(std::optional<std::int64_t> previous_run);
// The same in the folders given.
void SweepAbandonedRuns(const std::string& temp_folder, const std::string& segments_folder,
                        std::optional<std::int64_t> previous_run);

}  // namespace vx8importer
