/*
 * Declares the command's options in one table and copies their parsed values into a plain struct.
 * The caller builds the FlagSet, parses the arguments into it and only then calls ReadCommandLine.
 * The two functions are tied together by the option names alone, written as strings in both.
 */
#include "app/command_line.h"

#include <algorithm>
#include <thread>

namespace app {

FlagSet NewCommandLineFlags(std::string program) {
  // hardware_concurrency may report 0 when it can't tell; count one then.
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  // Every default is given as text, whatever the option's type. With 8 processors numOfWorkers
  // defaults to "16", and with a count reported as 0 to "2".
  return FlagSet(std::move(program),
                 {
                     {"inputFile", FlagType::kString, "./data.zip", "Input file path", kInputGroup},
                     {"encryptionPassword", FlagType::kString, "",
                      "ZIP file password (other users of the host can read it: prefer -encryptionPasswordFile)",
                      kInputGroup},
                     {"encryptionPasswordFile", FlagType::kString, "",
                      "File whose first line is the ZIP file password", kInputGroup},
                     {"baseURL", FlagType::kString, "http://localhost:8080", "Base URL for the VX10 console",
                      kTargetGroup},
                     {"vantorSetupURL", FlagType::kString, "http://localhost:30020", "Vantor setup URL", kTargetGroup},
                     {"dryRun", FlagType::kBool, "false", "Pre-flight run: read and check everything, write nothing",
                      kRunGroup},
                     {"verify", FlagType::kBool, "false",
                      "After a run: check that the target holds everything the backup implies, write nothing",
                      kRunGroup},
                     {"numOfWorkers", FlagType::kUnsigned, std::to_string(2 * processors), "Number of workers",
                      kRunGroup},
                     {"maxRetries", FlagType::kUnsigned, "3", "Max retries (accepted, not used)", kRunGroup},
                     {"retryDelay", FlagType::kUnsigned, "5", "Retry delay in seconds (accepted, not used)",
                      kRunGroup},
                     {"version", FlagType::kBool, "false", "Print the version and what it imports, then end",
                      kRunGroup},
                 });
}

// Each getter has to match the name and the type its option has in the table. A new option
// therefore needs a table row, a field in CommandLine and a line here.
CommandLine ReadCommandLine(const FlagSet& flags) {
  // Designated initializers must keep the order in which CommandLine declares its fields, so
  // moving a field there means moving it here. A field left out still compiles and silently keeps
  // its default.
  return CommandLine{
      .input_file = flags.String("inputFile"),
      .encryption_password = flags.String("encryptionPassword"),
      .encryption_password_file = flags.String("encryptionPasswordFile"),
      .num_of_workers = flags.Unsigned("numOfWorkers"),
      .max_retries = flags.Unsigned("maxRetries"),
      .retry_delay = flags.Unsigned("retryDelay"),
      .base_url = flags.String("baseURL"),
      .vantor_setup_url = flags.String("vantorSetupURL"),
      .dry_run = flags.Bool("dryRun"),
      .version = flags.Bool("version"),
      .verify = flags.Bool("verify"),
  };
}

}  // namespace app
