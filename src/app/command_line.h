#pragma once

// The options of the vx8importer command.

#include <cstdint>
#include <string>

#include "app/flag_set.h"

namespace app {

// The headings the options are listed under in the help text.
inline constexpr const char* kInputGroup = "Input";
inline constexpr const char* kTargetGroup = "Target";
inline constexpr const char* kRunGroup = "Run";

struct CommandLine {
  std::string input_file;
  std::string encryption_password;
  std::string encryption_password_file;
  std::uint64_t num_of_workers = 0;
  std::uint64_t max_retries = 0;
  std::uint64_t retry_delay = 0;
  std::string base_url;
  std::string vantor_setup_url;
  bool dry_run = false;
  bool version = false;
  bool verify = false;
};

// The option table; numOfWorkers defaults to twice the processor count.
FlagSet NewCommandLineFlags(std::string program);

// The values of a parsed FlagSet from NewCommandLineFlags.
CommandLine ReadCommandLine(const FlagSet& flags);

}  // namespace app
