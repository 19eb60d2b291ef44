#pragma once

// The destinations of log lines. Every sink may be written from several
// threads at once; each serialises its own writes.

#include <mutex>
#include <string_view>

#include "errors/error.h"

namespace logger {

// Where encoded lines go. Implementations serialise their own writes.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual Status Write(std::string_view bytes) = 0;
};

// Writes all of `bytes` to the descriptor, resuming after partial writes and
// interruptions.
Status WriteAll(int fd, std::string_view bytes);

// A descriptor the sink does not own, such as standard output.
class FdSink : public Sink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  Status Write(std::string_view bytes) override;

 private:
  int fd_;
  std::mutex mutex_;
};

}  // namespace logger
