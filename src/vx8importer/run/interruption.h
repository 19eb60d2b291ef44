#pragma once

// What an interrupted run leaves behind: nothing. Every signal that ends a
// process and can be caught without a fault behind it (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
// SIGPWR, SIGSTKFLT and the real-time signals) is blocked in every thread and
// taken by one watching thread, which stops the extraction (closes the work
// folder's write gate and waits for the change in progress), removes the
// registered work folder (the decrypted backup), logs the interruption at
// error level, removes the database driver's shared memory segment and ends
// the process with status 128 + the signal's number. The removal happens in
// an ordinary thread, so none of it has to be async-signal-safe. Before all
// that, a terminal whose settings were registered (a prompt that turned its
// echo off) gets them back.
//
// SIGXFSZ (a file-size limit reached) is ignored instead: the write that
// passes the limit fails, and the run ends through its ordinary way out,
// which removes the folder. SIGPIPE is ignored as well: a closed peer fails
// the write. What cannot be caught (SIGKILL, the kernel's out-of-memory
// killer, a crash, power loss) is left to the next run's sweep
// (abandoned_runs.h).

#include <termios.h>

#include <functional>
#include <string>

#include "errors/error.h"
#include "commons/fsutil/write_gate.h"

namespace vx8importer {

// Blocks the interruption signals in the calling thread and ignores SIGXFSZ
// and SIGPIPE. Called first in main, before any thread exists, so that every
// thread inherits the mask and only the watcher ever takes them.
void SetUpInterruptionSignals();

// Starts the watching thread; once, after the logger is set up.
void WatchInterruptions();

// The gate every change to the work folder passes (the extractions'); an
// interruption closes it before it removes the folder.
const fsutil::WriteGate& WorkFolderWrites();

// While one of these lives, an interruption puts `settings` back on the
// terminal `fd` before it ends the process, so a prompt that turned echo off
// never leaves the operator's shell without it. One at a time; the settings
// are copied, and put back with tcsetattr, which is async-signal-safe.
class TerminalRestoredOnInterruption {
 public:
  TerminalRestoredOnInterruption(int fd, const termios& settings);
  ~TerminalRestoredOnInterruption();
  TerminalRestoredOnInterruption(const TerminalRestoredOnInterruption&) = delete;
  TerminalRestoredOnInterruption& operator=(const TerminalRestoredOnInterruption&) = delete;
};

// Runs `create`, which makes a folder and returns its path, and registers
// that folder as the one an interruption removes, in one step that an
// interruption cannot split: no folder is ever made and left unregistered.
// Registering replaces any earlier folder.
Result<std::string> CreateWorkFolder(const std::function<Result<std::string>()>& create);

// Removes `path` with its contents (fsutil::RemoveTree), and forgets it when
// it is the registered folder. Serialised with the watcher, so a registered
// folder is removed whole by one of them, whichever comes first.
Status RemoveWorkFolder(const std::string& path);

}  // namespace vx8importer
