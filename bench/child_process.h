#pragma once

// Runs this benchmark's own executable again as a child process, so that each
// measured loop starts in a fresh process: its peak memory is its own and
// nothing from an earlier run (heap, driver state, caches) carries over.

#include <string>
#include <utility>
#include <vector>

#include "errors/error.h"

namespace bench {

// How the child run is started.
struct ChildLaunch {
  std::vector<std::string> args;                          // after the program name
  std::vector<std::pair<std::string, std::string>> env;  // added to this process's environment
  std::string log_file;                                   // standard output and error
};

// From now on SIGINT and SIGTERM do not kill this process: they stop the
// running child and make Interrupted() true, so the caller can unwind and
// stop the servers it started.
void UnwindOnInterrupt();
bool Interrupted();

// Starts the child and waits for it. Fails when it can't be started, is
// killed by a signal or exits with a status other than 0; the error then
// carries the end of its log.
Status RunSelf(const ChildLaunch& launch);

}  // namespace bench
