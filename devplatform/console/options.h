#pragma once

// The stand-in's command line: "--name value" or "--name=value". The object
// store's secret comes from the environment, never from the command line,
// where every user of the machine could read it.

#include <string>

#include "errors/error.h"

namespace devconsole {

inline constexpr const char* kSecretVariable = "AWS_SECRET_ACCESS_KEY";

// What "/console/op/internal/trace-log" answers.
struct LoggerConfig {
  long long max_size_mbs = 100;
  long long max_age_days = 30;
  long long max_backups = 10;
  std::string log_level = "info";
};

struct Options {
  int console_port = 8080;
  int setup_port = 30020;
  std::string version = "10.1.2508";
  std::string product_id = "vx10";
  bool init_status = true;
  LoggerConfig logger;
  // Where setup requests are recorded; "" records nothing.
  std::string record_dir;
  // The object store behind "/vantor/files"; "" leaves it unmounted.
  std::string moto_url;
  std::string access_key_id = "vx8-importer";
  std::string secret_access_key;
  std::string region = "us-east-1";
  bool help = false;
};

// Parses argv; the secret is read from kSecretVariable.
Result<Options> ParseOptions(int argc, const char* const* argv);
std::string Usage();

}  // namespace devconsole
