#pragma once

// What an interrupted run leaves behind: nothing. SIGINT, SIGTERM and SIGHUP
// are blocked in every thread and taken by one watching thread, which removes
// the registered work folder (the decrypted backup), logs the interruption at
// error level, removes the database driver's shared memory segment and ends
// the process with status 128 + the signal's number. The removal happens in
// an ordinary thread, so none of it has to be async-signal-safe.

#include <string>
#include <system_error>

namespace vx8importer {

// Blocks the three signals in the calling thread. Called first in main,
// before any thread exists, so that every thread inherits the mask and only
// the watcher ever takes them.
void BlockInterruptionSignals();

// Starts the watching thread; once, after the logger is set up.
void WatchInterruptions();

// The folder an interruption removes. Registering replaces any earlier one.
void RegisterWorkFolder(const std::string& path);

// Removes `path` with its contents, and forgets it when it is the registered
// folder. Serialised with the watcher, so a registered folder is removed whole
// by one of them, whichever comes first.
std::error_code RemoveWorkFolder(const std::string& path);

}  // namespace vx8importer
