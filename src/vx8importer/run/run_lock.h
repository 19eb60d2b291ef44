#pragma once

// One run per installation. Two runs at once would each find the other's
// documents missing and insert them again; so a run holds an exclusive
// advisory lock (flock) on the installation's lock file for its whole
// length, taken before anything is extracted or written. A second run finds
// it held and ends at once. The lock goes with the process however it ends
// (the kernel releases it with the last descriptor), so a run that died
// never blocks the next one.
//
// The holder writes its pid into the file, for the second run's message;
// the file itself stays between runs (removing it would let two runs lock
// two different files of the same name), so the next holder finds there the
// pid of the run before it: the sweep's way to that run's leftovers
// (abandoned_runs.h).

#include <cstdint>
#include <optional>
#include <string>

#include "commons/fsutil/file_descriptor.h"
#include "errors/error.h"

namespace vx8importer {

class RunLock {
 public:
  // Takes the lock on `path`, creating the file (mode 0644) if needed; never
  // follows a symbolic link there. Held by another process: fails with
  // "another vx8importer run is in progress (pid N)" ("(pid unknown)" when
  // the holder has not written its pid yet). Other failures name the file.
  static Result<RunLock> Acquire(const std::string& path);

  // The pid the file held when this run took the lock: the previous run of
  // the installation, which has ended (it no longer holds the lock), or
  // nothing before the first run.
  std::optional<std::int64_t> previous_run() const { return previous_run_; }

 private:
  RunLock(fsutil::FileDescriptor file, std::optional<std::int64_t> previous_run)
      : file_(std::move(file)), previous_run_(previous_run) {}
  fsutil::FileDescriptor file_;
  std::optional<std::int64_t> previous_run_;
};

}  // namespace vx8importer
