#include "initialize/start.h"

#include <ctime>
#include <filesystem>

#include "commons/envutil/env.h"
#include "commons/strutil/blank.h"
#include "initialize/dotenv.h"
#include "initialize/reload_logger.h"
#include "logger/logger.h"

namespace initialize {
namespace {

constexpr const char* kDotenvFile = ".env";

// The variables the reload task writes. Creating them (empty, which reads as
// unset) before the task starts means its writes only replace values and never
// grow the environment, so code elsewhere that reads the environment directly
// at the same time never sees it being moved.
constexpr const char* kReloadedVariables[] = {"LOGGER_LOG_LEVEL", "LOGGER_MAX_SIZE", "LOGGER_MAX_AGE",
                                              "LOGGER_MAX_BACKUP"};

}  // namespace

void Start() {
  envutil::Set("TZ", "UTC");
  tzset();

  // A missing file is the usual case; one that is there and cannot be used
  // is still ignored, but said so, or the run fails far from its cause.
  if (std::error_code ec; std::filesystem::exists(kDotenvFile, ec)) {
    if (Status loaded = LoadDotenv(kDotenvFile); !loaded) {
      logger::Warn("Ignoring .env: it cannot be read as NAME=value lines", {logger::Err(loaded.error())});
    }
  }

  const std::string base_url = envutil::GetStringOrDefault("LOGGER_CONFIG_BASE_URL", "");
  if (strutil::IsBlank(base_url)) return;
  for (const char* name : kReloadedVariables) envutil::SetIfUnset(name, "");
  newReloadLogger(base_url).run();
}

}  // namespace initialize
