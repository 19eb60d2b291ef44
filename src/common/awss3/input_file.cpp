/*
 * Wraps a read-only POSIX descriptor that one object owns at a time: a move leaves -1 behind, so
 * the descriptor is closed once. Reads name their own offset through pread and move no shared file
 * position, so several upload workers can read one InputFile at the same time.
 */
#include "common/awss3/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "commons/fsutil/system_error.h"

namespace awss3 {

Result<InputFile> InputFile::Open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(fsutil::SystemError("open", path.string(), errno));
  struct stat info {};
  // Opening a directory read-only succeeds and only the first read would fail, so a directory is
  // turned away here with the same kind of error as a failed open.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return Fail(fsutil::SystemError("open", path.string(), EISDIR));
  }
  return InputFile(fd, path);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  // Without this test a self-move would close the very descriptor it is meant to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

Result<std::uint64_t> InputFile::Size() const {
  auto version = Version();
  if (!version) return Fail(version.error());
  return version->size;
}

Result<FileVersion> InputFile::Version() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return Fail(fsutil::SystemError("stat", path_.string(), errno));
  const auto nanoseconds = [](const timespec& time) {
    // Seconds and nanoseconds become one integer, so 2 s and 5 ns give 2,000,000,005.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
  };
  return FileVersion{.size = static_cast<std::uint64_t>(info.st_size),
                     .modified_ns = nanoseconds(info.st_mtim),
                     .changed_ns = nanoseconds(info.st_ctim)};
}

Status InputFile::ReadAt(std::uint64_t offset, std::span<char> into) const {
  std::size_t done = 0;
  while (done < into.size()) {
    ssize_t n = ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
    // A signal interrupted the call before it read anything; `done` is unchanged, so the same
    // range is asked for again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(fsutil::SystemError("read", path_.string(), errno));
    // The request is never empty here, so 0 means the end of the file; going on would loop
    // forever.
    if (n == 0) return Fail("read " + path_.string() + ": the file ended early; was it changed during the upload?");
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace awss3
