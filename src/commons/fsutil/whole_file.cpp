#include "commons/fsutil/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "commons/fsutil/file_descriptor.h"
#include "commons/fsutil/system_error.h"

namespace fsutil {

Result<std::string> ReadWholeFile(const std::string& path, std::size_t limit, const TooLargeText& too_large) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return Fail(SystemError("open", path, errno));
  const auto refuse = [&](std::uint64_t size) {
    return Fail(errors::Error::WithCause(too_large(size), ErrFileTooLarge));
  };
  struct stat status{};
  if (::fstat(file.get(), &status) != 0) return Fail(SystemError("read", path, errno));
  if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) > limit) return refuse(status.st_size);

  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(SystemError("read", path, errno));
    if (n == 0) return text;
    if (static_cast<std::size_t>(n) > limit - text.size()) return refuse(text.size() + static_cast<std::size_t>(n));
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

TooLargeText FileTooLargeText(const std::string& path, std::size_t limit) {
  return [path, limit](std::uint64_t size) {
    return fmt::format("{}: file too large: {} bytes, the limit is {} bytes", path, size, limit);
  };
}

}  // namespace fsutil
