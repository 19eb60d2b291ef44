// The field helpers of logger.h.

#include "logger/duration_text.h"
#include "logger/logger.h"

namespace logger {

// Key and text are copied, so the field does not depend on the caller's buffers.
Field String(std::string_view key, std::string_view value) {
  return Field{std::string(key), std::string(value)};
}

Field Int(std::string_view key, std::int64_t value) { return Field{std::string(key), value}; }

Field Bool(std::string_view key, bool value) { return Field{std::string(key), value}; }

Field Any(std::string_view key, nlohmann::ordered_json value) { return Field{std::string(key), std::move(value)}; }

// Converted to text here, so encoders see an ordinary string and need no rule for durations.
Field Duration(std::string_view key, std::chrono::nanoseconds value) {
  return Field{std::string(key), DurationText(value)};
}

// Keeps the message text only, not the error object.
Field Err(const errors::Error& err) { return Field{"error", err.message()}; }

}  // namespace logger
