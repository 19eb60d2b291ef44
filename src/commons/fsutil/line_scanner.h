#pragma once

// Reads a file line by line. A line ends at "\n", a "\r" just before it is
// dropped, and the last line needs no line break. The buffer starts small and
// doubles only when a line does not fit, up to the scanner's limit: memory
// follows the longest line, never the size of the file. A line that does not
// fit in the limit together with its line break (or, for the last line,
// without one) ends the scan with an error wrapping ErrLineTooLong.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace fsutil {

inline const errors::Error ErrLineTooLong("fsutil: line too long");

class LineScanner {
 public:
  // Opens `path` for reading, with lines of at most `line_limit` bytes
  // including the line break. A file that does not exist gives an error of
  // the not-found kind: "open <path>: No such file or directory".
  static Result<LineScanner> Open(std::string path, std::size_t line_limit);

  LineScanner(LineScanner&& other) noexcept;
  LineScanner& operator=(LineScanner&&) = delete;
  LineScanner(const LineScanner&) = delete;
  LineScanner& operator=(const LineScanner&) = delete;
  ~LineScanner();

  // The next line without its line break, valid until the next call; none at
  // the end of the file. A read failure or a line too long is an error and
  // ends the scan.
  Result<std::optional<std::string_view>> Next();

 private:
  LineScanner(int fd, std::string path, std::size_t line_limit);
  // Reads more of the file behind the unread bytes; false at the end of the file.
  Result<bool> Fill();

  int fd_;
  std::string path_;
  std::size_t line_limit_;
  std::vector<char> buffer_;
  std::size_t start_ = 0;  // first byte not yet handed out
  std::size_t end_ = 0;    // one past the last byte read
  std::size_t line_number_ = 0;
  bool at_end_of_file_ = false;
};

}  // namespace fsutil
