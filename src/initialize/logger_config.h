#pragma once

// The log settings the console hands out for this tool.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "errors/error.h"

namespace initialize {

struct LoggerConfig {
  std::int64_t LoggerMaxSizeInMBs = 0;  // "loggerMaxSizeInMBs"
  std::int64_t LoggerMaxAgeInDays = 0;  // "loggerMaxAgeInDays"
  std::int64_t LoggerMaxBackups = 0;    // "loggerMaxBackups"
  std::string LoggerLogLevel;           // "loggerLogLevel"

  // A level that is not blank and three counts above 0.
  bool Valid() const;
};

// Reads a JSON object, matching keys exactly or else regardless of letter
// case; other keys are ignored, missing or null ones stay 0 or "". The counts
// must be whole numbers within 64 bits and the level a text.
Result<LoggerConfig> DecodeLoggerConfig(std::string_view body);

// The record under its four keys, in declaration order.
nlohmann::ordered_json ToJson(const LoggerConfig& config);

}  // namespace initialize
