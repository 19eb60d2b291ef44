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
// - each "/dev/shm/mongoc-<pid>" segment of this user whose process no longer
//   exists is removed.
//
// One info line per thing removed ("Removed work folder of an earlier run"
// with `folder`, "Removed database driver segment of an earlier run" with
// `file`), a warning per thing that could not be. The sweep never fails the
// run: what it cannot remove is for the operator, and the next run.

#include <string>

namespace vx8importer {

// Sweeps the run's temporary folder (TempFolder()) and the driver's segments
// (mongodb::kDriverCountersFolder).
void SweepAbandonedRuns();
// The same in the folders given.
void SweepAbandonedRuns(const std::string& temp_folder, const std::string& segments_folder);

}  // namespace vx8importer
