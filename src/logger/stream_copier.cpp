#include "logger/stream_copier.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace logger {

std::unique_ptr<StreamCopier> StreamCopier::Redirect(int stream_fd, int console_fd, std::shared_ptr<Sink> file) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return nullptr;
  if (::dup2(ends[1], stream_fd) < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return nullptr;
  }
  // From here on the stream itself is the only write end.
  ::close(ends[1]);
  return std::unique_ptr<StreamCopier>(new StreamCopier(ends[0], console_fd, std::move(file)));
}

StreamCopier::StreamCopier(int read_fd, int console_fd, std::shared_ptr<Sink> file)
    : read_fd_(read_fd), console_fd_(console_fd), file_(std::move(file)) {
  thread_ = std::thread([this] { Copy(); });
}

StreamCopier::~StreamCopier() { thread_.join(); }

// Runs until every write end is closed. A destination that fails is skipped
// for that piece and the copy goes on: stopping would leave the process
// writing into a pipe that nobody reads.
void StreamCopier::Copy() {
  char buffer[32 * 1024];
  for (;;) {
    const ssize_t n = ::read(read_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const std::string_view piece(buffer, static_cast<std::size_t>(n));
    (void)WriteAll(console_fd_, piece);
    try {
      (void)file_->Write(piece);
    } catch (...) {
      // Memory used up: this piece misses the file, as with a failed write.
    }
  }
  ::close(read_fd_);
}

}  // namespace logger
