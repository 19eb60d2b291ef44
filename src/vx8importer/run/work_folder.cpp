/*
 * Creates a private, uniquely named folder for one run and deletes it when its WorkFolder object
 * is destroyed. Ownership follows `path_`: the one object with a non-empty path is responsible for
 * the removal.
 */
#include "vx8importer/run/work_folder.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "commons/fsutil/system_error.h"
#include "commons/pathutil/path.h"
#include "logger/logger.h"
#include "vx8importer/run/interruption.h"

namespace vx8importer {

std::string TempFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  return pathutil::CleanPath(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp");
}

Result<WorkFolder> WorkFolder::Create(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char stamp[32];
  // The stamp is 14 digits for a four-digit year, well within the buffer.
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &utc);
  // mkdtemp replaces the X's, creates the folder with mode 0700 and fails
  // rather than take a folder that exists.
  std::string path = pathutil::JoinPath({TempFolder(), fmt::format("vx8importer_{}_XXXXXX", stamp)});
  if (::mkdtemp(path.data()) == nullptr) {
    return Fail(fsutil::SystemError("create output folder", path, errno));
  }
  // Comes after mkdtemp, which has written the final name into `path`; the name before that call
  // still ends in X's.
  RegisterWorkFolder(path);
  return WorkFolder(std::move(path));
}

// The exchange empties the source explicitly, so its destructor returns early and the folder is
// removed once.
WorkFolder::WorkFolder(WorkFolder&& other) noexcept : path_(std::exchange(other.path_, std::string())) {}

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;
  const std::error_code error = RemoveWorkFolder(path_);
  // A destructor cannot return a failure, so it is only logged.
  if (error) {
    logger::Error("Failed to clean up unzipped folder",
                  {logger::Err(errors::Error(fmt::format("remove {}: {}", path_, error.message())))});
    return;
  }
  logger::Info("Successfully cleaned up unzipped folder", {logger::String("folder", path_)});
}

}  // namespace vx8importer
