#pragma once

// The top-level failure lines ("Failed to read MongoDB options", "Failed to
// create VX8 importer", "Failed to start importer", "Failed to run importer"
// for an exception that escaped the run) with a `hint` for the
// failures operators meet first: what to do about it, in a sentence. The
// hint is shown on standard error as well when that is a terminal.

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace app {

// What the run knows about where its settings came from, for the hints.
struct FailureContext {
  std::string mongo_host;       // "host:port"
  std::string mongo_user;
  std::string properties_file;  // where MONGOD_ADMIN_PASSWORD was read from
  std::string password_source;  // where the archive password came from (archive_password.h)
  // Declared options that came after the first argument that is not an
  // option, and so were ignored.
  std::vector<std::string> ignored_options;
};

// The hint for `error`, if it is one of the failures above: an option given
// after a positional argument (whatever the error), a console that has not
// finished its setup, MongoDB not answering or refusing the password, a
// missing or wrong archive password, memory or threads used up, a fault of
// the program's own (errors/caught.h). Never holds a value the operator gave
// but names and paths.
std::optional<std::string> FailureHint(const errors::Error& error, const FailureContext& context);

// Logs `message` at error level with the error and, where there is one, the
// hint; the line names `caller` as its origin.
void LogFailure(std::string_view message, const errors::Error& error, const FailureContext& context,
                std::source_location caller = std::source_location::current());

}  // namespace app
