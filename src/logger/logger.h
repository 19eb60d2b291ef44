#pragma once

// The process-wide structured logger: one line a call, a message and named
// fields. Configured from the environment at start (`Initialize`) and again
// by `Reinitialize`.
//
// Thread-safe: every function here may be called from any thread. The
// logger is swapped as a whole and atomically (the reload task reconfigures
// it while the import logs), so a call that has started finishes on the
// logger it found; lines from several threads never interleave.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <source_location>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "errors/error.h"

namespace logger {

// A named value of one log call. Built with the helpers below.
struct Field {
  std::string key;
  nlohmann::ordered_json value;
};

Field String(std::string_view key, std::string_view value);
Field Int(std::string_view key, std::int64_t value);
Field Bool(std::string_view key, bool value);
// Written as the value's JSON form.
Field Any(std::string_view key, nlohmann::ordered_json value);
// Written as text such as "1.5s".
Field Duration(std::string_view key, std::chrono::nanoseconds value);
// The cause of a failure, always under the key "error", as its message.
Field Err(const errors::Error& err);

using Fields = std::initializer_list<Field>;

void Debug(std::string_view msg, Fields fields = {},
           std::source_location caller = std::source_location::current());
void Info(std::string_view msg, Fields fields = {},
          std::source_location caller = std::source_location::current());
void Warn(std::string_view msg, Fields fields = {},
          std::source_location caller = std::source_location::current());
void Error(std::string_view msg, Fields fields = {},
           std::source_location caller = std::source_location::current());

// First configuration, once, before anything logs: keeps the process's
// standard streams as the console streams, then configures from the
// environment. A later call does what Reinitialize does. A log file that
// cannot be opened as one (see RotatingFile::Open: a link, a folder, a path
// under a file) is the error returned, and the lines go to the console.
Status Initialize();

// Puts standard output and error back to the console streams kept at
// start, then configures the logger anew from the environment; fails as
// Initialize does.
Status Reinitialize();

// Environment read at each configuration: SERVICE_NAME, DEV_MODE,
// LOGGER_LOG_LEVEL, and LOGGER_FILE_NAME with LOGGER_MAX_SIZE,
// LOGGER_MAX_BACKUP, LOGGER_MAX_AGE, LOGGER_COMPRESS_ENABLE. With a log file,
// the process's standard output and error are copied into it as well; at
// process exit (std::exit or return from main) what is still on its way is
// delivered before the process ends.

}  // namespace logger
