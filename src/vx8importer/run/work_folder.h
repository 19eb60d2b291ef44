#pragma once

// The run's work folder: it receives the decrypted backup, so it is made
// fresh and private (mode 0700, a name no other run can hold) in the shared
// temporary folder, and removed with all its contents on every way out, an
// interruption by a signal included (interruption.h).

#include <chrono>
#include <string>

#include "errors/error.h"

namespace vx8importer {

class WorkFolder {
 public:
  // Creates "<temp>/vx8importer_<YYYYMMDDhhmmss in UTC>_<unique suffix>"
  // atomically; it never reuses a folder that exists. <temp> is $TMPDIR, or
  // "/tmp" when that is unset or empty.
  static Result<WorkFolder> Create(std::chrono::system_clock::time_point now);

  WorkFolder(WorkFolder&& other) noexcept;
  WorkFolder& operator=(WorkFolder&&) = delete;
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  // Removes the folder and logs the outcome.
  ~WorkFolder();

  const std::string& path() const { return path_; }

 private:
  explicit WorkFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;  // empty once moved from
};

// The system's temporary folder: $TMPDIR, or "/tmp" when that is unset or empty.
std::string TempFolder();

}  // namespace vx8importer
