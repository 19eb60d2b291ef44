#pragma once

// One log call as the encoders see it, and the encoder interface.

#include <chrono>
#include <source_location>
#include <string_view>
#include <vector>

#include "logger/level.h"
#include "logger/logger.h"

namespace logger {

// One log call, as the encoders see it.
struct Entry {
  Level level;
  std::chrono::system_clock::time_point time;
  std::source_location caller;
  std::string_view message;
  const std::vector<Field>& fixed_fields;  // the logger's own, written first
  Fields call_fields;
};

// Turns an entry into one line of text, line ending included.
class Encoder {
 public:
  virtual ~Encoder() = default;
  virtual std::string Encode(const Entry& entry) const = 0;
};

}  // namespace logger
