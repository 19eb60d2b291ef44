#pragma once

// The logger's configuration as read from the environment at each
// (re)configuration.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logger/level.h"

namespace logger {

inline constexpr std::string_view kUnknownService = "unknown-service";

struct FileSettings {
  std::string file_name;      // LOGGER_FILE_NAME
  std::int64_t max_size_mb;   // LOGGER_MAX_SIZE in whole MiB, rounded down; 0 means the writer's default
  std::int64_t max_backups;   // LOGGER_MAX_BACKUP; 0 keeps all
  std::int64_t max_age_days;  // LOGGER_MAX_AGE in whole days, rounded down; 0 removes none by age
  bool compress;              // LOGGER_COMPRESS_ENABLE
};

struct Settings {
  std::string service_name;  // SERVICE_NAME
  bool dev_mode;             // DEV_MODE
  Level level;               // LOGGER_LOG_LEVEL
  std::optional<FileSettings> file;  // only when LOGGER_FILE_NAME is set
};

// Never fails: values that can't be read fall back to their defaults
// (20MB, 50 backups, 30d, info).
Settings ReadSettings();

}  // namespace logger
