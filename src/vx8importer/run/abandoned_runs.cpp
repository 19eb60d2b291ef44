#include "vx8importer/run/abandoned_runs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/mongodb/client.h"
#include "commons/fsutil/file_descriptor.h"
#include "commons/fsutil/folder.h"
#include "commons/fsutil/remove_tree.h"
#include "commons/fsutil/system_error.h"
#include "commons/pathutil/path.h"
#include "logger/logger.h"
#include "vx8importer/run/work_folder.h"

namespace vx8importer {
namespace {

bool OwnedByThisUser(const struct stat& status) { return status.st_uid == ::geteuid(); }

// Removes the work folder at `path` when no living run holds its lock.
void SweepWorkFolder(const std::string& path) {
  fsutil::FileDescriptor lock(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!lock.valid()) return;  // gone meanwhile, a link, or another user's
  struct stat status {};
  if (::fstat(lock.get(), &status) != 0 || !OwnedByThisUser(status)) return;
  // Held while the folder is removed: a run creating it right now finds
  // it taken and makes another (work_folder.cpp).
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return;  // a living run's
  // Removed by another sweep between the open and the lock.
  if (::fstat(lock.get(), &status) != 0 || status.st_nlink == 0) return;
  if (Status removed = fsutil::RemoveTree(path); !removed) {
    logger::Warn("Failed to remove work folder of an earlier run",
                 {logger::String("folder", path), logger::Err(removed.error())});
    return;
  }
  logger::Info("Removed work folder of an earlier run", {logger::String("folder", path)});
}

// Removes the driver segment of process `pid` below `segments_folder` when
// that process is gone.
void SweepDriverSegment(const std::string& segments_folder, std::int64_t pid) {
  if (pid <= 0 || pid == ::getpid()) return;
  const std::string path =
      pathutil::JoinPath({segments_folder, std::string(mongodb::kDriverCountersPrefix) + std::to_string(pid)});
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || !OwnedByThisUser(status)) return;
  // Only a process that does not exist is known to be gone; one of another
  // user (EPERM) lives.
  if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return;
  if (::unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return;
    logger::Warn("Failed to remove database driver segment of an earlier run",
                 {logger::String("file", path), logger::Err(fsutil::SystemError("remove", path, errno))});
    return;
  }
  logger::Info("Removed database driver segment of an earlier run", {logger::String("file", path)});
}

}  // namespace

void SweepAbandonedRuns(const std::string& temp_folder, const std::string& segments_folder,
                        std::optional<std::int64_t> previous_run) {
  // A folder that cannot be listed holds nothing this sweep could remove.
  if (auto entries = fsutil::ListFolder(temp_folder)) {
    for (const fsutil::FolderEntry& entry : *entries) {
      if (entry.is_folder && entry.name.starts_with(kWorkFolderPrefix)) {
        SweepWorkFolder(pathutil::JoinPath({temp_folder, entry.name}));
      }
    }
  }
  if (previous_run) SweepDriverSegment(segments_folder, *previous_run);
}

void SweepAbandonedRuns(std::optional<std::int64_t> previous_run) {
  SweepAbandonedRuns(TempFolder(), std::string(mongodb::kDriverCountersFolder), previous_run);
}

}  // namespace vx8importer
