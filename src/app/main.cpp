// The vx8importer command: reads the options, builds the run options and the
// importer, runs the import, and turns the outcome into log lines and an exit
// status (exit_status.h; 1 as well when another run holds the installation;
// 128 + the signal's number when a signal ended the run, interruption.h). A
// dry run ends with the status the real run would; a verification with its
// own (verify_status.h). An exception that escapes the run ends it with 1 and
// one error line, never with an abort.

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/archive_password.h"
#include "app/argument_scrub.h"
#include "app/command_line.h"
#include "app/exit_status.h"
#include "app/verify_status.h"
#include "app/failure_hint.h"
#include "app/flag_set.h"
#include "app/help_text.h"
#include "app/mongo_options.h"
#include "app/password_prompt.h"
#include "app/run_options.h"
#include "app/run_outcome.h"
#include "app/version_text.h"
#include "errors/caught.h"
#include "initialize/start.h"
#include "commons/workers/large_blocks.h"
#include "logger/logger.h"
#include "vx8importer/run/abandoned_runs.h"
#include "vx8importer/run/interruption.h"
#include "vx8importer/run/run_lock.h"
#include "vx8importer/run/vx8importer.h"

namespace {

using namespace app;

// Ctrl-C at the password prompt ends the run the way it does at any other
// moment: the interruption watcher takes the signal and ends the process.
[[noreturn]] void EndAsInterrupted() {
  ::kill(::getpid(), SIGINT);
  for (;;) ::pause();
}

// The one line of a run ended by an exception; on standard error in a fixed
// form should even the log line not fit in what memory is left.
void ReportEscapedException() noexcept {
  const errors::Error failure = errors::CaughtException();
  try {
    LogFailure("Failed to run importer", failure, FailureContext{});
  } catch (...) {
    constexpr std::string_view kLine = "vx8importer: Failed to run importer: out of memory\n";
    static_cast<void>(::write(STDERR_FILENO, kLine.data(), kLine.size()));
  }
}

FailureContext NewFailureContext(const FlagSet& flags, const std::filesystem::path& cwd) {
  return FailureContext{
      .mongo_host = kMongoHost,
      .mongo_user = "admin",
      .properties_file = MongoPropertiesFile(cwd).string(),
      .password_source = "none",
      .ignored_options = flags.IgnoredOptions(),
  };
}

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
  FlagSet flags = NewCommandLineFlags(program);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const Status parsed = flags.Parse(args);
  ScrubPasswordArguments(argc, argv);
  if (!parsed) {
    if (errors::Is(parsed.error(), ErrHelp)) {
      std::cerr << HelpText(program, flags) << std::flush;
      return kExitSuccess;
    }
    std::cerr << parsed.error().message() << '\n' << flags.Usage() << std::flush;
    return kExitUsage;
  }
  const CommandLine command_line = ReadCommandLine(flags);
  if (command_line.version) {
    std::cout << VersionText(program) << std::flush;
    return kExitSuccess;
  }

  logger::Info("Starting VX8 importer...");
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  FailureContext context = NewFailureContext(flags, cwd);

  auto mongo = NewMongoOptions();
  if (!mongo) {
    LogFailure("Failed to read MongoDB options", mongo.error(), context);
    return kExitFailure;
  }
  auto password = ReadArchivePassword(command_line, [] { return PromptForPassword("Archive password: "); });
  if (!password) {
    if (errors::Is(password.error(), ErrPromptInterrupted)) EndAsInterrupted();
    LogFailure("Failed to read the archive password", password.error(), context);
    return kExitFailure;
  }
  context.password_source = password->source;
  options::Options built = BuildOptions(command_line, std::move(*mongo), std::move(password->value));
  built.RecordsJournalFile = RecordsJournalFile(cwd).string();
  auto opts = std::make_shared<const options::Options>(std::move(built));

  // Held until the process ends, before anything is extracted.
  auto run_lock = vx8importer::RunLock::Acquire(RunLockFile(cwd).string());
  if (!run_lock) {
    LogFailure("Failed to start importer", run_lock.error(), context);
    return kExitFailure;
  }
  vx8importer::SweepAbandonedRuns(run_lock->previous_run());

  auto importer = vx8importer::NewVX8Importer(opts);
  if (!importer) {
    LogFailure("Failed to create VX8 importer", importer.error(), context);
    return kExitFailure;
  }
  if (auto imported = (*importer)->Import(); !imported) {
    LogFailure("Failed to start importer", imported.error(), context);
    return kExitFailure;
  }
  if (opts->Verify) return VerifyStatus((*importer)->verification());
  return ReportCompletedRun((*importer)->summary());
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists, so that every thread started later inherits it.
  vx8importer::SetUpInterruptionSignals();
  workers::ReturnLargeBlocksWhenFreed();
  try {
    return Run(argc, argv);
  } catch (...) {
    // Memory or threads used up, or a fault of the program's own, where no
    // step turned it into an error. Everything the run made is gone by now:
    // leaving Run removed its work folder.
    ReportEscapedException();
    return kExitFailure;
  }
}
