/*
 * Hands out lines as views into one buffer, whose unread bytes lie between start_ and end_. Next
 * searches that range for a newline and, if there is none, has Fill move the rest to the front,
 * enlarge a full buffer and read more. Since Fill moves bytes and may reallocate, a view from Next
 * must not be used once Next runs again.
 */
#include "commons/fsutil/line_scanner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "commons/fsutil/system_error.h"

namespace fsutil {
namespace {

// Large enough that a file of short lines costs one read per 64 KiB.
constexpr std::size_t kInitialBufferSize = 64 * 1024;

std::string_view DropCarriageReturn(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

Result<LineScanner> LineScanner::Open(std::string path, std::size_t line_limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(SystemError("open", path, errno));
  return LineScanner(fd, std::move(path), line_limit);
}

LineScanner::LineScanner(int fd, std::string path, std::size_t line_limit)
    : fd_(fd),
      path_(std::move(path)),
      line_limit_(line_limit),
      buffer_(std::min(kInitialBufferSize, line_limit)) {}

// The source is left with descriptor -1, so that its destructor does not close the file the new
// scanner now owns.
LineScanner::LineScanner(LineScanner&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      line_limit_(other.line_limit_),
      buffer_(std::move(other.buffer_)),
      start_(other.start_),
      end_(other.end_),
      line_number_(other.line_number_),
      at_end_of_file_(other.at_end_of_file_) {}

LineScanner::~LineScanner() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::optional<std::string_view>> LineScanner::Next() {
  for (;;) {
    const char* begin = buffer_.data() + start_;
    const std::size_t unread = end_ - start_;
    if (const void* newline = std::memchr(begin, '\n', unread); newline != nullptr) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(newline) - begin);
      start_ += length + 1;
      ++line_number_;
      return DropCarriageReturn(std::string_view(begin, length));
    }
    // No newline is left here, so the remaining bytes are the last line. Setting start_ to end_
    // makes the following call return nullopt.
    if (at_end_of_file_) {
      if (unread == 0) return std::nullopt;
      start_ = end_;
      ++line_number_;
      return DropCarriageReturn(std::string_view(begin, unread));
    }
    Result<bool> more = Fill();
    if (!more) return Fail(more.error());
    if (!*more) at_end_of_file_ = true;
  }
}

Result<bool> LineScanner::Fill() {
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  // start_ is 0 by now, so a full buffer holds nothing but one unfinished line. With a limit of
  // 100000 bytes the size goes from 65536 to 100000, not to 131072.
  if (end_ == buffer_.size()) {
    if (buffer_.size() >= line_limit_) {
      return Fail(errors::Error::WithCause(
          fmt::format("read {}: line {} does not fit in {} bytes with its line break", path_, line_number_ + 1,
                      line_limit_),
          ErrLineTooLong));
    }
    buffer_.resize(std::min(buffer_.size() * 2, line_limit_));
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0) return false;
    // A signal may interrupt read before any byte arrives; EINTR just repeats the call.
    if (errno != EINTR) return Fail(SystemError("read", path_, errno));
  }
}

}  // namespace fsutil
