#include "vx8importer/run/work_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "commons/fsutil/system_error.h"
#include "commons/pathutil/path.h"
#include "logger/logger.h"
#include "vx8importer/run/interruption.h"

namespace vx8importer {
namespace {

// A sweep removes a folder whose lock nobody holds: one that another run
// finds between its creation and its lock. Each such loss costs a new name.
constexpr int kCreationAttempts = 8;

struct LockedFolder {
  std::string path;
  fsutil::FileDescriptor lock;
};

// Makes a folder of `pattern` (ending in XXXXXX) and locks it; nothing when
// a sweep took it first.
Result<std::optional<LockedFolder>> MakeLockedFolder(std::string pattern) {
  // mkdtemp replaces the X's, creates the folder with mode 0700 and fails
  // rather than take a folder that exists.
  if (::mkdtemp(pattern.data()) == nullptr) return Fail(fsutil::SystemError("create output folder", pattern, errno));
  fsutil::FileDescriptor lock(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!lock.valid()) {
    if (errno == ENOENT) return std::nullopt;
    return Fail(fsutil::SystemError("open output folder", pattern, errno));
  }
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::nullopt;  // a sweep holds it while it removes it
    return Fail(fsutil::SystemError("lock output folder", pattern, errno));
  }
  // A sweep that held the lock before has removed the folder by now.
  struct stat status {};
  if (::fstat(lock.get(), &status) != 0) return Fail(fsutil::SystemError("lock output folder", pattern, errno));
  if (status.st_nlink == 0) return std::nullopt;
  return LockedFolder{std::move(pattern), std::move(lock)};
}

}  // namespace

std::string TempFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  return pathutil::CleanPath(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp");
}

Result<WorkFolder> WorkFolder::Create(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &utc);
  const std::string pattern = pathutil::JoinPath({TempFolder(), fmt::format("{}{}_XXXXXX", kWorkFolderPrefix, stamp)});

  LockedFolder made;
  auto created = CreateWorkFolder([&]() -> Result<std::string> {
    for (int attempt = 0; attempt < kCreationAttempts; ++attempt) {
      auto locked = MakeLockedFolder(pattern);
      if (!locked) return Fail(locked.error());
      if (*locked) {
        made = std::move(**locked);
        return made.path;
      }
    }
    return Fail(fmt::format("create output folder {}: removed by another run's sweep {} times", pattern,
                            kCreationAttempts));
  });
  if (!created) return Fail(created.error());
  return WorkFolder(std::move(made.path), std::move(made.lock));
}

WorkFolder::WorkFolder(WorkFolder&& other) noexcept
    : path_(std::exchange(other.path_, std::string())), lock_(std::move(other.lock_)) {}

WorkFolder::~WorkFolder() { static_cast<void>(Remove()); }

Status WorkFolder::Remove() {
  if (path_.empty()) return {};
  const std::string path = std::exchange(path_, std::string());
  Status removed = RemoveWorkFolder(path);
  // Released only now: until the folder is gone, no sweep takes it for abandoned.
  lock_.Close();
  if (!removed) {
    logger::Error("Failed to clean up unzipped folder", {logger::String("folder", path), logger::Err(removed.error())});
    return Fail(removed.error());
  }
  logger::Info("Successfully cleaned up unzipped folder", {logger::String("folder", path)});
  return {};
}

}  // namespace vx8importer
