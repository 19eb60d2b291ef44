#pragma once

// Runs one contender of the upload benchmark as a child process and measures
// it from outside: wall time, processor time and peak resident memory, the
// same way for a C++ program, a Python interpreter and curl.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "errors/error.h"

namespace bench {

struct ProcessRun {
  std::vector<std::string> argv;                         // argv[0] is looked up on PATH
  std::vector<std::pair<std::string, std::string>> env;  // added to this process's environment
  std::string stdout_file;                               // standard output
  std::string stderr_file;                               // standard error
};

struct ProcessCost {
  double seconds = 0;      // wall time from start to exit
  double cpu_seconds = 0;  // user + system
  long peak_rss_kib = 0;   // the child's high-water mark
};

// From now on SIGINT and SIGTERM stop the running child and make
// UploadInterrupted() true instead of killing this process, so the caller can
// unwind and remove what it made.
void StopChildOnInterrupt();
bool UploadInterrupted();

// Runs the child to its end. Fails when it can't be started, is killed or
// exits with a status other than 0; the error then carries its standard error.
Result<ProcessCost> RunMeasured(const ProcessRun& run);

// The path of this program, to run it again as a child.
std::string SelfPath();

}  // namespace bench
