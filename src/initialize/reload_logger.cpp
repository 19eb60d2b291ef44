#include "initialize/reload_logger.h"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "commons/envutil/env.h"
#include "commons/strutil/blank.h"
#include "errors/caught.h"
#include "initialize/logger_config.h"
#include "logger/logger.h"

namespace initialize {

reloadLogger newReloadLogger(std::string_view base_url) {
  httpclient::ClientOptions options;
  options.base_url = std::string(base_url);
  options.timeout = kReloadTimeout;
  options.max_retries = 0;
  return reloadLogger{httpclient::Client(std::move(options))};
}

void reloadLogger::run(std::chrono::milliseconds period) const {
  period = std::max(period, std::chrono::milliseconds(1));
  std::thread([task = *this, period] {
    task.runPass();
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now() + period;
    for (;;) {
      std::this_thread::sleep_until(next);
      task.runPass();
      next += period;
      // Firings missed during a long pass collapse into one that runs at
      // once; the timer keeps its rhythm after that.
      if (const auto now = Clock::now(); next <= now) next += period * ((now - next) / period);
    }
  }).detach();
}

void reloadLogger::runPass() const noexcept {
  try {
    fetchAndApplyConfig();
  } catch (...) {
    // Memory used up, say: this pass is lost, the next one tries again.
    try {
      logger::Error("Failed to reload logger configuration", {logger::Err(errors::CaughtException())});
    } catch (...) {
    }
  }
}

void reloadLogger::fetchAndApplyConfig() const {
  const auto response = client.Get(kTraceLogPath);
  if (!response) {
    logger::Error("Failed to reload logger configuration", {logger::Err(response.error())});
    return;
  }
  if (response->status >= 400) {
    logger::Error("Failed to reload logger configuration",
                  {logger::String("response", strutil::TrimSpace(response->body))});
    return;
  }
  // The content type is not looked at: the body is always read as JSON.
  const auto config = DecodeLoggerConfig(response->body);
  if (!config) {
    logger::Error("Failed to parse logger configuration from response", {logger::Err(config.error())});
    return;
  }
  if (!config->Valid()) {
    logger::Error("Invalid logger configuration received", {logger::Any("config", ToJson(*config))});
    return;
  }
  envutil::Set("LOGGER_LOG_LEVEL", config->LoggerLogLevel);
  envutil::Set("LOGGER_MAX_SIZE", fmt::format("{}mb", config->LoggerMaxSizeInMBs));
  envutil::Set("LOGGER_MAX_AGE", fmt::format("{}d", config->LoggerMaxAgeInDays));
  envutil::Set("LOGGER_MAX_BACKUP", fmt::format("{}", config->LoggerMaxBackups));
  if (auto reconfigured = logger::Reinitialize(); !reconfigured) {
    logger::Error("Failed to open the log file, logging to the console", {logger::Err(reconfigured.error())});
  }
}

}  // namespace initialize
