#pragma once

// One extraction run as a child process, measured from outside the same way
// whichever program it is: wall time, processor time and peak resident
// memory (the child's own, from wait4).

#include <string>
#include <vector>

#include "errors/error.h"

namespace bench {

struct ProcessMeasure {
  double seconds = 0;      // wall time from start to exit
  double cpu_seconds = 0;  // user and system time
  long peak_rss_kib = 0;
};

// Runs `argv` (argv[0] looked up on PATH) with its standard output
// discarded (errors still show). Fails
// when it can't be started or does not exit with status 0.
Result<ProcessMeasure> RunMeasured(const std::vector<std::string>& argv);

}  // namespace bench
