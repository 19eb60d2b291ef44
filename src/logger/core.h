#pragma once

// The logger's core: format, destination and lowest level of one configuration.
// Thread-safe: any thread may write, and lines never interleave.

#include <memory>
#include <mutex>

#include "logger/entry.h"
#include "logger/sink.h"

namespace logger {

// An encoder, a destination and the lowest level written. Lines are written
// whole and one at a time. A line that can't be written is lost and the
// failure is reported on `error_fd`.
class Core {
 public:
  Core(std::unique_ptr<Encoder> encoder, std::shared_ptr<Sink> sink, Level level, int error_fd);

  bool Enabled(Level level) const { return level >= level_; }
  void Write(const Entry& entry);

 private:
  std::unique_ptr<Encoder> encoder_;
  std::shared_ptr<Sink> sink_;
  Level level_;
  int error_fd_;
  std::mutex mutex_;
};

}  // namespace logger
