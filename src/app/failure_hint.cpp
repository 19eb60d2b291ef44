/*
 * Turns the error that ended a run into one sentence of advice and logs the two together.
 * FailureHint compares the error with known sentinel errors one by one, filling its sentences from
 * the FailureContext, and returns nothing for an error it does not know. LogFailure adds that
 * advice to the log line and repeats it on a terminal.
 */
#include "app/failure_hint.h"

#include <unistd.h>

#include <iostream>

#include <fmt/format.h>

#include "common/archiver/errors.h"
#include "common/mongodb/refused.h"
#include "common/mongodb/unreachable.h"
#include "commons/envutil/env.h"
#include "errors/caught.h"
#include "logger/logger.h"
#include "vx8importer/run/vx8importer.h"

namespace app {
namespace {

// Leaves out the plain -encryptionPassword option, which exposes the password to other users of
// the host.
constexpr std::string_view kPasswordWays =
    "-encryptionPasswordFile PATH, VX8_ENCRYPTION_PASSWORD (environment or .env), or run at a terminal to be asked";

// Names the trust anchors for the unreachable hint, read from the environment at the time of the
// failure. An empty variable counts as not set.
std::string TlsTrust() {
  const std::string ca_file = envutil::GetStringOrDefault(mongodb::kTlsCaFileVariable, "");
  if (ca_file.empty()) return fmt::format("the system's roots ({} is not set)", mongodb::kTlsCaFileVariable);
  return fmt::format("the CA bundle {} ({})", ca_file, mongodb::kTlsCaFileVariable);
}

}  // namespace

// The first match wins, so the order of the checks decides which hint an error fitting several of
// them gets.
std::optional<std::string> FailureHint(const errors::Error& error, const FailureContext& context) {
  // Comes before any look at the error, since an ignored option may itself be the cause. The names
  // are held without dashes: "dryRun" and "verify" give "-dryRun, -verify came after ... and were
  // ignored".
  if (!context.ignored_options.empty()) {
    return fmt::format("-{} came after the first argument that is not an option and {} ignored: put every option "
                       "before the other arguments",
                       fmt::join(context.ignored_options, ", -"), context.ignored_options.size() == 1 ? "was" : "were");
  }
  if (errors::Is(error, vx8importer::ErrConsoleNotInitialized)) {
    return "the console has not finished its setup yet: wait until it has, then run again";
  }
  // Names the user and the file the password came from, never the password itself.
  if (errors::Is(error, mongodb::ErrAuthenticationFailed)) {
    return fmt::format("MongoDB at {} refused user \"{}\" and the password MONGOD_ADMIN_PASSWORD of {}: check "
                       "that it is the installation's database administrator password",
                       context.mongo_host, context.mongo_user, context.properties_file);
  }
  if (errors::Is(error, mongodb::ErrUnreachable)) {
    return fmt::format("MongoDB at {} did not answer over TLS, trusting {} (user \"{}\", password from {}): "
                       "check that it runs and that its certificate is signed by that authority",
                       context.mongo_host, TlsTrust(), context.mongo_user, context.properties_file);
  }
  // Shows the source label made by ReadArchivePassword, such as "the prompt", so the operator
  // knows which of the possible passwords was tried.
  if (errors::Is(error, vx8importer::ErrInvalidPassword)) {
    return fmt::format("the archive password ({}) does not open the backup: give the backup's own password",
                       context.password_source);
  }
  if (errors::Is(error, archiver::ErrPasswordEmpty)) {
    return fmt::format("no archive password was given: use {}", kPasswordWays);
  }
  if (errors::Is(error, errors::ErrOutOfMemory)) {
    return "the memory the run may use ran out (the host's, or a limit such as ulimit -v): free memory or raise "
           "the limit, or lower -numOfWorkers, then run again";
  }
  if (errors::Is(error, errors::ErrResourceRefused)) {
    return "the system refused the run a thread or another resource: raise the limits on threads and processes "
           "(ulimit -u, ulimit -v) or lower -numOfWorkers, then run again";
  }
  if (errors::Is(error, errors::ErrUnexpectedException)) {
    return "the importer met a fault of its own: run again, and should it happen again, report it with this log";
  }
  return std::nullopt;
}

// The default for `caller` is evaluated where LogFailure is called. Handing it on explicitly keeps
// the log line from naming this function as its origin.
void LogFailure(std::string_view message, const errors::Error& error, const FailureContext& context,
                std::source_location caller) {
  const std::optional<std::string> hint = FailureHint(error, context);
  if (!hint) {
    logger::Error(message, {logger::Err(error)}, caller);
    return;
  }
  logger::Error(message, {logger::Err(error), logger::String("hint", *hint)}, caller);
  // Only for a person watching: when standard error is redirected, the hint is in the log line
  // alone.
  if (::isatty(STDERR_FILENO) == 1) std::cerr << "hint: " << *hint << '\n' << std::flush;
}

}  // namespace app
