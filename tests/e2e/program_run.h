#pragma once

// Runs a program to its end with exactly the environment given (nothing is
// inherited, so a developer's DEV_MODE or AWS_* can't change a test), in a
// chosen working folder, and hands back its exit status and both streams.

#include <string>
#include <utility>
#include <vector>

#include "errors/error.h"

namespace e2e {

using Environment = std::vector<std::pair<std::string, std::string>>;

struct ProgramRun {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH of `env`
  Environment env;
  std::string working_dir;
};

struct ProgramOutcome {
  int status = -1;  // the exit status; 128 + signal number when killed
  std::string out;
  std::string err;
};

Result<ProgramOutcome> RunProgram(const ProgramRun& run);

// PATH and HOME of this process, and TMPDIR as given: what every program of
// these tests starts from.
Environment BaseEnvironment(const std::string& tmpdir);

}  // namespace e2e
