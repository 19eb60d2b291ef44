#pragma once

// Reads a backup settings file ("settings.json", "certificate.json") line by
// line. A line ends at "\n", a "\r" just before it is dropped, and the last
// line needs no line break. The buffer starts at 4 KiB and grows up to
// 64 KiB: a line must fit in 65,536 bytes together with its line break, so a
// line of 65,536 bytes or more (line break not counted) ends the scan with an
// error wrapping ErrSettingsLineTooLong, even when it is the last line.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace vx8importer {

inline const errors::Error ErrSettingsLineTooLong("vx8importer: settings line too long");

class SettingsLineScanner {
 public:
  static constexpr std::size_t kInitialBufferSize = 4 * 1024;
  static constexpr std::size_t kMaxBufferSize = 64 * 1024;

  // Opens `path` for reading. A file that does not exist gives an error of
  // the not-found kind: "open <path>: No such file or directory".
  static Result<SettingsLineScanner> Open(std::string path);

  SettingsLineScanner(SettingsLineScanner&& other) noexcept;
  SettingsLineScanner& operator=(SettingsLineScanner&&) = delete;
  SettingsLineScanner(const SettingsLineScanner&) = delete;
  SettingsLineScanner& operator=(const SettingsLineScanner&) = delete;
  ~SettingsLineScanner();

  // The next line without its line break, valid until the next call; none at
  // the end of the file. A read failure or a line too long is an error and
  // ends the scan.
  Result<std::optional<std::string_view>> Next();

 private:
  SettingsLineScanner(int fd, std::string path);
  // Reads more of the file behind the unread bytes; false at the end of the file.
  Result<bool> Fill();

  int fd_;
  std::string path_;
  std::vector<char> buffer_;
  std::size_t start_ = 0;  // first byte not yet handed out
  std::size_t end_ = 0;    // one past the last byte read
  std::size_t line_number_ = 0;
  bool at_end_of_file_ = false;
};

}  // namespace vx8importer
