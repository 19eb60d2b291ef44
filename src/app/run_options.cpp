/*
 * Gathers one run's settings into a single options value: BuildOptions fills in the command line's
 * fields, moves in the MongoDB options and the archive password, and has NewAWSS3Options derive
 * the object store's settings from the base URL. The environment is read through EnvOr on every
 * call, so the variables must be set before BuildOptions runs.
 */
#include "app/run_options.h"

#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "app/redis_options.h"
#include "commons/strutil/trim.h"

namespace app {
namespace {

std::string EnvOr(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  // A variable set to the empty string counts as unset, so an empty AWS_ACCESS_KEY_ID still yields
  // the default id.
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

}  // namespace

options::AWSS3Options NewAWSS3Options(const std::string& base_url) {
  const std::string_view base = strutil::TrimRight(base_url, '/');
  return options::AWSS3Options{
      .Region = kS3Region,
      .ClientID = EnvOr("AWS_ACCESS_KEY_ID", kS3DefaultAccessKeyID),
      .ClientSecret = EnvOr("AWS_SECRET_ACCESS_KEY", ""),
      .BaseEndpoint = fmt::format("{}/{}/{}", base, "vantor", "files"),
  };
}

options::Options BuildOptions(const CommandLine& command_line, options::MongoOptions mongo,
                              std::string archive_password) {
  return options::Options{
      .MongoOptions = std::move(mongo),
      .RedisOptions = NewRedisOptions(),
      .AWSS3Options = NewAWSS3Options(command_line.base_url),
      .PerformanceOptions =
          {
              .NumOfWorkers = command_line.num_of_workers,
              .MaxRetries = command_line.max_retries,
              .RetryDelay = command_line.retry_delay,
          },
      .EncryptionOptions = {.Password = std::move(archive_password)},
      .InputFile = command_line.input_file,
      .BaseURL = command_line.base_url,
      .VantorSetupURL = command_line.vantor_setup_url,
      .DryRun = command_line.dry_run,
      .Verify = command_line.verify,
  };
}

}  // namespace app
