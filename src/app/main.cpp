// The vx8importer command: reads the options, builds the run options and the
// importer, runs the import, and turns the outcome into log lines and an exit
// status (0 done, 1 a step failed, 2 the command line can't be parsed, 128 +
// the signal's number when SIGINT, SIGTERM or SIGHUP ended the run). A dry
// run ends with 1 as well when any record, folder or step would fail.

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/flag_set.h"
#include "app/mongo_options.h"
#include "app/run_options.h"
#include "initialize/start.h"
#include "logger/logger.h"
#include "vx8importer/run/interruption.h"
#include "vx8importer/run/vx8importer.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Run(int argc, char** argv) {
  // The logger first, then the time zone, .env and the log-config reload task:
  // both before the command line, so .env may configure what follows.
  // A log file that cannot be one ends the run before anything else is done.
  if (auto logging = logger::Initialize(); !logging) {
    std::cerr << "vx8importer: cannot log to LOGGER_FILE_NAME: " << logging.error().message() << '\n' << std::flush;
    return kExitFailure;
  }
  vx8importer::WatchInterruptions();
  initialize::Start();

  const std::string program =
      argc > 0 ? std::filesystem::path(argv[0]).filename().string() : std::string("vx8importer");
  app::FlagSet flags = app::NewCommandLineFlags(program);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (auto parsed = flags.Parse(args); !parsed) {
    if (errors::Is(parsed.error(), app::ErrHelp)) {
      std::cerr << flags.Usage() << std::flush;
      return kExitSuccess;
    }
    std::cerr << parsed.error().message() << '\n' << flags.Usage() << std::flush;
    return kExitUsage;
  }
  const app::CommandLine command_line = app::ReadCommandLine(flags);

  logger::Info("Starting VX8 importer...");

  auto mongo = app::NewMongoOptions();
  if (!mongo) {
    logger::Error("Failed to read MongoDB options", {logger::Err(mongo.error())});
    return kExitFailure;
  }
  auto opts = std::make_shared<const options::Options>(app::BuildOptions(command_line, std::move(*mongo)));

  auto importer = vx8importer::NewVX8Importer(opts);
  if (!importer) {
    logger::Error("Failed to create VX8 importer", {logger::Err(importer.error())});
    return kExitFailure;
  }
  if (auto imported = (*importer)->Import(); !imported) {
    logger::Error("Failed to start importer", {logger::Err(imported.error())});
    return kExitFailure;
  }
  if (opts->DryRun) {
    if (const std::uint64_t failures = (*importer)->summary().failures(); failures > 0) {
      logger::Error("VX8 importer dry run found failures",
                    {logger::Int("failures", static_cast<std::int64_t>(failures))});
      return kExitFailure;
    }
    logger::Info("VX8 importer dry run completed successfully");
    return kExitSuccess;
  }
  logger::Info("VX8 importer completed successfully");
  return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists, so that every thread started later inherits it.
  vx8importer::BlockInterruptionSignals();
  return Run(argc, argv);
}
