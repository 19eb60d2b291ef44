#pragma once

// Reads a file line by line through one buffer of fixed size, so memory stays
// flat whatever the size of the file. A line ends at "\n"; a "\r" just before
// it is dropped; the last line needs no line break. A line that does not fit
// in the buffer together with its line break ends the scan with an error.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace vx8importer {

inline const errors::Error ErrLineTooLong("vx8importer: line too long for the line buffer");

class LineScanner {
 public:
  static constexpr std::size_t kBufferSize = 10 * 1024 * 1024;

  // Opens `path`; the error is the opening failure. The buffer is allocated
  // here, once, at its full size.
  static Result<LineScanner> Open(const std::string& path);

  LineScanner(LineScanner&& other) noexcept;
  LineScanner& operator=(LineScanner&&) = delete;
  LineScanner(const LineScanner&) = delete;
  LineScanner& operator=(const LineScanner&) = delete;
  ~LineScanner();

  // The next line without its line break, valid until the next call; nullopt
  // at the end of the file. A read failure or a line too long is an error, and
  // the scan is over.
  Result<std::optional<std::string_view>> Next();

 private:
  LineScanner(int fd, std::string path);

  int fd_;
  std::string path_;
  std::unique_ptr<char[]> buffer_;
  std::size_t start_ = 0;  // first byte not yet handed out
  std::size_t end_ = 0;    // one past the last byte read
  std::size_t line_number_ = 0;
  bool at_end_of_file_ = false;
};

}  // namespace vx8importer
