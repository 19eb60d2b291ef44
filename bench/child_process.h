#pragma once

// Child processes of the benchmarks, measured from outside the same way
// whichever program they run: wall time, processor time and peak resident
// memory (the child's own, from wait4). A benchmark runs its own executable
// again as a child (RunSelf) so that each measured loop starts in a fresh
// process: its peak memory is its own and nothing from an earlier run (heap,
// driver state, caches) carries over.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "errors/error.h"

namespace bench {

struct ProcessRun {
  std::vector<std::string> argv;                         // argv[0] is looked up on PATH
  std::vector<std::pair<std::string, std::string>> env;  // added to this process's environment
  std::string stdout_file;  // "" discards standard output
  std::string stderr_file;  // "" keeps this process's standard error; may equal stdout_file
};

struct ProcessCost {
  double seconds = 0;      // wall time from start to exit
  double cpu_seconds = 0;  // user + system
  long peak_rss_kib = 0;   // the child's high-water mark
};

// From now on SIGINT and SIGTERM do not kill this process: they stop the
// running child and make Interrupted() true, so the caller can unwind and
// remove what it made and stop the servers it started.
void UnwindOnInterrupt();
bool Interrupted();

// Runs the child to its end. Fails when it can't be started, is killed or
// exits with a status other than 0; the error then carries the end of its
// standard error file.
Result<ProcessCost> RunMeasured(const ProcessRun& run);

// The user + system seconds a running process has used so far (from
// /proc/PID/stat), e.g. a server's between two of its clients' runs.
Result<double> ProcessorSeconds(pid_t pid);

// The path of this program, to run it again as a child.
std::string SelfPath();

// This program again, with `args` after its name, standard output and error
// both in `log_file`.
struct ChildLaunch {
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;  // added to this process's environment
  std::string log_file;
};
Status RunSelf(const ChildLaunch& launch);

}  // namespace bench
