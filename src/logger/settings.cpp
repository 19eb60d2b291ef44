/*
 * Reads the environment afresh on each call and returns it as one Settings value. The size, count
 * and age helpers run only when a log file is named.
 */
#include "logger/settings.h"

#include <chrono>

#include "commons/envutil/env.h"
#include "commons/timeutil/duration.h"
#include "commons/unitutil/datasize/datasize.h"

namespace logger {
namespace {

constexpr std::string_view kDefaultMaxSize = "20MB";
constexpr std::int64_t kDefaultMaxBackups = 50;
constexpr std::string_view kDefaultMaxAge = "30d";

std::int64_t MaxSizeMiB() {
  auto size = datasize::ParseString(envutil::GetStringOrDefault("LOGGER_MAX_SIZE", kDefaultMaxSize));
  // The result is dereferenced below without another check, so kDefaultMaxSize must remain text
  // that the parser accepts.
  if (!size) size = datasize::ParseString(kDefaultMaxSize);
  // Integer division drops the remainder: 1'572'864 bytes give 1, and anything under 1 MiB gives
  // 0.
  return size->bytes / (1LL << 20);
}

std::int64_t MaxBackups() {
  const std::int64_t backups = envutil::GetIntOrDefault("LOGGER_MAX_BACKUP", kDefaultMaxBackups);
  // Zero is passed on because it has a meaning of its own; only negative counts are replaced.
  return backups < 0 ? kDefaultMaxBackups : backups;
}

std::int64_t MaxAgeDays() {
  auto age = timeutil::ParseDuration(envutil::GetStringOrDefault("LOGGER_MAX_AGE", kDefaultMaxAge));
  if (!age) age = timeutil::ParseDuration(kDefaultMaxAge);
  // Cut to whole hours, then to whole days: 36 hours give 1, 23 hours give 0.
  return std::chrono::duration_cast<std::chrono::hours>(*age).count() / 24;
}

}  // namespace

Settings ReadSettings() {
  Settings settings{
      .service_name = envutil::GetStringOrDefault("SERVICE_NAME", kUnknownService),
      .dev_mode = envutil::GetBoolOrDefault("DEV_MODE", false),
      .level = ParseLevel(envutil::GetStringOrDefault("LOGGER_LOG_LEVEL", "info")),
      .file = std::nullopt,
  };
  std::string file_name = envutil::GetStringOrDefault("LOGGER_FILE_NAME", "");
  if (!file_name.empty()) {
    settings.file = FileSettings{
        .file_name = std::move(file_name),
        .max_size_mb = MaxSizeMiB(),
        .max_backups = MaxBackups(),
        .max_age_days = MaxAgeDays(),
        .compress = envutil::GetBoolOrDefault("LOGGER_COMPRESS_ENABLE", false),
    };
  }
  return settings;
}

}  // namespace logger
