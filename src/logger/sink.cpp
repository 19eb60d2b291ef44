/*
 * Writes all bytes to a descriptor, looping because one write may take only part of them. FdSink
 * holds its mutex across the loop, keeping those parts together.
 */
#include "logger/sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace logger {

Status WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      // Interrupted before anything was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return Fail(std::string("write: ") + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Status FdSink::Write(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  return WriteAll(fd_, bytes);
}

}  // namespace logger
