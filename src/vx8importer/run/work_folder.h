#pragma once

// The run's work folder: it receives the decrypted backup, so it is made
// fresh and private (mode 0700, a name no other run can hold) in the shared
// temporary folder, and removed with all its contents on every way out, an
// interruption by a signal included (interruption.h).
//
// The run holds an exclusive lock (flock) on the folder itself for as long
// as it lives: a folder whose lock nobody holds belongs to no living run, and
// the next run's sweep removes it (abandoned_runs.h). The folder is locked
// rather than a file in it, so that no entry of the backup can take or
// replace the lock's place.

#include <chrono>
#include <string>

#include "commons/fsutil/file_descriptor.h"
#include "errors/error.h"

namespace vx8importer {

// The names of work folders in the temporary folder begin with this.
inline constexpr std::string_view kWorkFolderPrefix = "vx8importer_";

class WorkFolder {
 public:
  // Creates "<temp>/vx8importer_<YYYYMMDDhhmmss in UTC>_<unique suffix>"
  // atomically and locks it; it never reuses a folder that exists. <temp> is
  // $TMPDIR, or "/tmp" when that is unset or empty. A sweep of another run
  // that removes the folder before it is locked makes it try a new one.
  static Result<WorkFolder> Create(std::chrono::system_clock::time_point now);

  WorkFolder(WorkFolder&& other) noexcept;
  WorkFolder& operator=(WorkFolder&&) = delete;
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  // Removes the folder if Remove has not.
  ~WorkFolder();

  // Removes the folder with its contents and logs the outcome; a failure
  // names the folder. Once only: later calls do nothing.
  Status Remove();

  const std::string& path() const { return path_; }

 private:
  WorkFolder(std::string path, fsutil::FileDescriptor lock) : path_(std::move(path)), lock_(std::move(lock)) {}
  std::string path_;  // empty once moved from or removed
  fsutil::FileDescriptor lock_;
};

// The system's temporary folder: $TMPDIR, or "/tmp" when that is unset or empty.
std::string TempFolder();

}  // namespace vx8importer
