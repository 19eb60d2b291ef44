/*
 * Hands out lines as views into one buffer and reads more only when the bytes from start_ up to
 * end_ hold no newline. Next then shifts the unfinished line to the front and reads behind it.
 * Shift and read overwrite earlier bytes, so a returned view lasts only until the next call.
 */
#include "vx8importer/product_importer_line_scanner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace vx8importer {

Result<LineScanner> LineScanner::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(fmt::format("open {}: {}", path, std::strerror(errno)));
  return LineScanner(fd, path);
}

LineScanner::LineScanner(int fd, std::string path)
    : fd_(fd),
      path_(std::move(path)),
      // Not zero-filled: pages are touched only as far as lines reach.
      buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

// The source is left with -1, so its destructor does not close the descriptor that the new scanner
// reads from.
LineScanner::LineScanner(LineScanner&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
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
    const char* data = buffer_.get();
    if (const void* newline = std::memchr(data + start_, '\n', end_ - start_)) {
      const std::size_t stop = static_cast<const char*>(newline) - data;
      std::string_view line(data + start_, stop - start_);
      start_ = stop + 1;
      ++line_number_;
      if (line.ends_with('\r')) line.remove_suffix(1);
      return line;
    }
    if (at_end_of_file_) {
      // Text ending in a newline leaves nothing here, so no extra empty line follows: "a\n" gives
      // one line, "a\nb" gives two.
      if (start_ == end_) return std::nullopt;
      std::string_view line(data + start_, end_ - start_);
      start_ = end_;
      ++line_number_;
      if (line.ends_with('\r')) line.remove_suffix(1);
      return line;
    }
    // Make room after the unfinished line; a line that fills the whole buffer
    // can never be completed.
    if (start_ > 0) {
      std::memmove(buffer_.get(), data + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    // start_ is 0 by now, so a full buffer means 10,485,760 bytes without a newline. Reading on
    // with no room left would return 0 and pass for the end of the file.
    if (end_ == kBufferSize) {
      return Fail(errors::Error::WithCause(
          fmt::format("read {}: line {} does not fit in the 10 MiB line buffer", path_, line_number_ + 1),
          ErrLineTooLong));
    }
    const ssize_t got = ::read(fd_, buffer_.get() + end_, kBufferSize - end_);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail(fmt::format("read {}: {}", path_, std::strerror(errno)));
    }
    if (got == 0) at_end_of_file_ = true;
    end_ += static_cast<std::size_t>(got);
  }
}

}  // namespace vx8importer
