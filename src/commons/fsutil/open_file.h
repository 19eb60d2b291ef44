#pragma once

// An open file descriptor, closed when the owner goes away.

#include <unistd.h>

namespace fsutil {

class OpenFile {
 public:
  // Takes `fd`, which may be negative (a failed open): then nothing is closed.
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace fsutil
