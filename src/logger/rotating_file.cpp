#include "logger/rotating_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "commons/fsutil/system_error.h"

namespace logger {
namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// O_NOFOLLOW: a link at the log file's name is refused, never written
// through. O_NONBLOCK: a FIFO there fails instead of waiting for a reader.
constexpr int kOpenFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

errors::Error NotAFile(const std::string& path) {
  return errors::Error(fmt::format("open {}: not a regular file (a log file must be one)", path));
}

// The error of an open that failed with `errnum`; a link at the name makes
// open fail with ELOOP, whose own text would not say so.
errors::Error OpenError(const std::string& path, int errnum) {
  struct stat info {};
  if (errnum == ELOOP && ::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return NotAFile(path);
  return fsutil::SystemError("open", path, errnum);
}

}  // namespace

RotatingFile::RotatingFile(RotatingFileOptions options)
    : options_(std::move(options)), name_(SplitLogFileName(options_.filename)) {
  clean_up_thread_ = std::thread([this] { CleanUpLoop(); });
}

RotatingFile::~RotatingFile() {
  {
    std::lock_guard lock(clean_up_mutex_);
    stopping_ = true;
  }
  clean_up_wanted_.notify_one();
  clean_up_thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t RotatingFile::MaxSize() const {
  return options_.max_size_bytes > 0 ? options_.max_size_bytes : kDefaultMaxSizeBytes;
}

Status RotatingFile::Open() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) return {};
  return OpenExistingOrNew(0);
}

Status RotatingFile::Write(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  const auto size = static_cast<std::int64_t>(bytes.size());
  if (fd_ < 0) {
    if (auto opened = OpenExistingOrNew(bytes.size()); !opened) return opened;
  } else if (size_ > 0 && size_ + size > MaxSize()) {
    if (auto rotated = Rotate(); !rotated) return rotated;
  }
  if (auto written = WriteAll(fd_, bytes); !written) {
    return FailWrap(fmt::format("write {}", options_.filename), written.error());
  }
  size_ += size;
  return {};
}

Status RotatingFile::OpenExistingOrNew(std::size_t write_size) {
  RequestCleanUp();
  // A reconfigured logger opens the file while the previous one may still be
  // writing to it: the file is created only if it does not exist, and a file
  // that another writer created meanwhile is appended to, never moved aside.
  for (;;) {
    fd_ = ::open(options_.filename.c_str(), kOpenFlags);
    if (fd_ >= 0) break;
    const int open_errno = errno;
    struct stat info {};
    // A log file that can't be appended to is moved aside and a new one
    // started; anything else under the name is not the tool's to move.
    if (open_errno != ENOENT) {
      if (::lstat(options_.filename.c_str(), &info) != 0) return Fail(OpenError(options_.filename, open_errno));
      if (!S_ISREG(info.st_mode)) return Fail(NotAFile(options_.filename));
      return OpenNew();
    }
    if (auto created = CreateFolder(); !created) return created;
    fd_ = ::open(options_.filename.c_str(), O_CREAT | O_EXCL | kOpenFlags, 0600);
    if (fd_ >= 0) break;
    if (errno != EEXIST) return Fail(OpenError(options_.filename, errno));
  }
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return Fail(fsutil::SystemError("stat", options_.filename, errno));
  if (!S_ISREG(info.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return Fail(NotAFile(options_.filename));
  }
  size_ = info.st_size;
  if (size_ > 0 && size_ + static_cast<std::int64_t>(write_size) > MaxSize()) return Rotate();
  return {};
}

Status RotatingFile::Rotate() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  auto opened = OpenNew();
  RequestCleanUp();
  return opened;
}

// Each missing folder on the way is made 0700, whatever the umask: the log
// holds what the run did, for the operator's eyes.
Status RotatingFile::CreateFolder() const {
  const std::filesystem::path dir(name_.dir);
  std::filesystem::path folder;
  for (const auto& element : dir) {
    folder /= element;
    if (::mkdir(folder.c_str(), 0700) == 0) continue;
    const int mkdir_errno = errno;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;  // there already
    return Fail(fsutil::SystemError("create folder", folder.string(), mkdir_errno == EEXIST ? ENOTDIR : mkdir_errno));
  }
  return {};
}

Status RotatingFile::OpenNew() {
  if (auto created = CreateFolder(); !created) return created;

  mode_t mode = 0600;
  struct stat info {};
  if (::lstat(options_.filename.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return Fail(NotAFile(options_.filename));
    // The rotated file keeps the old file's content; the new one its permissions.
    mode = info.st_mode & 07777;
    const std::string backup = FreeBackupName();
    if (::rename(options_.filename.c_str(), backup.c_str()) != 0) {
      return Fail(fsutil::SystemError("rename", fmt::format("{} to {}", options_.filename, backup), errno));
    }
  }
  fd_ = ::open(options_.filename.c_str(), O_CREAT | O_TRUNC | kOpenFlags, mode);
  if (fd_ < 0) return Fail(OpenError(options_.filename, errno));
  size_ = 0;
  return {};
}

// Two rotations within one millisecond would otherwise give the same name,
// and the second rename would overwrite the first rotated file.
std::string RotatingFile::FreeBackupName() const {
  auto time = options_.now();
  for (;;) {
    std::string name = BackupName(name_, time);
    if (!Exists(name) && !Exists(name + ".gz")) return name;
    time += std::chrono::milliseconds(1);
  }
}

void RotatingFile::RequestCleanUp() {
  if (options_.max_backups <= 0 && options_.max_age.count() <= 0 && !options_.compress) return;
  {
    std::lock_guard lock(clean_up_mutex_);
    clean_up_requested_ = true;
  }
  clean_up_wanted_.notify_one();
}

void RotatingFile::CleanUpLoop() {
  std::unique_lock lock(clean_up_mutex_);
  for (;;) {
    clean_up_wanted_.wait(lock, [this] { return clean_up_requested_ || stopping_; });
    if (clean_up_requested_) {
      clean_up_requested_ = false;
      lock.unlock();
      try {
        CleanUp();
      } catch (...) {
        // Memory used up listing the folder: the rotated files wait for the
        // next rotation's pass, and the log goes on.
      }
      lock.lock();
    } else {
      return;
    }
  }
}

void RotatingFile::CleanUp() {
  std::vector<Backup> remaining;
  std::vector<std::string> doomed;
  // A file and its compressed copy (from a compression cut short) count once.
  std::set<std::string> kept_names;
  for (Backup& backup : ListBackups(name_)) {
    const std::string plain = backup.compressed ? backup.path.substr(0, backup.path.size() - 3) : backup.path;
    kept_names.insert(plain);
    if (options_.max_backups > 0 && static_cast<std::int64_t>(kept_names.size()) > options_.max_backups) {
      doomed.push_back(std::move(backup.path));
    } else {
      remaining.push_back(std::move(backup));
    }
  }
  if (options_.max_age.count() > 0) {
    const auto cutoff = options_.now() - options_.max_age;
    std::erase_if(remaining, [&](Backup& backup) {
      if (backup.time >= cutoff) return false;
      doomed.push_back(std::move(backup.path));
      return true;
    });
  }
  for (const std::string& path : doomed) ::unlink(path.c_str());
  if (!options_.compress) return;
  for (const Backup& backup : remaining) {
    if (backup.compressed) continue;
    // A failed compression leaves the plain file for the next clean-up.
    if (GzipFile(backup.path, backup.path + ".gz")) ::unlink(backup.path.c_str());
  }
}

}  // namespace logger
