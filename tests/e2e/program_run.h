#pragma once

// Runs a program to its end with exactly the environment given (nothing is
// inherited, so a developer's DEV_MODE or AWS_* can't change a test), in a
// chosen working folder, and hands back its exit status and both streams.

#include <sys/types.h>

#include <memory>
#include <optional>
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
  // Standard input: a terminal of its own (a pseudo-terminal that
  // RunningProgram::Type writes to) instead of /dev/null.
  bool terminal_input = false;
};

struct ProgramOutcome {
  int status = -1;  // the exit status; 128 + signal number when killed
  std::string out;
  std::string err;
};

Result<ProgramOutcome> RunProgram(const ProgramRun& run);

// A program started and not yet waited for, so that a test can watch its
// output and the stores while it runs, and signal it. Killed and reaped when
// the handle goes away unfinished.
class RunningProgram {
 public:
  static Result<std::unique_ptr<RunningProgram>> Start(const ProgramRun& run);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Standard output and standard error so far.
  std::string Out() const;
  std::string Err() const;
  // Types `text` at the program's terminal (ProgramRun::terminal_input).
  Status Type(const std::string& text) const;
  // What the terminal has shown the typist so far (its echo among it).
  std::string TerminalShows() const;
  // Whether the terminal echoes what is typed (the program may turn it off).
  bool TerminalEchoes() const;
  pid_t pid() const { return pid_; }
  // Whether the program has ended (it is reaped then; Wait() returns at once).
  bool Ended();
  void Signal(int signal) const;
  // Waits for the end: status, standard output and standard error.
  Result<ProgramOutcome> Wait();

 private:
  RunningProgram(pid_t pid, int out_fd, int err_fd, int terminal_fd)
      : pid_(pid), out_fd_(out_fd), err_fd_(err_fd), terminal_fd_(terminal_fd) {}
  pid_t pid_;
  int out_fd_;
  int err_fd_;
  int terminal_fd_;  // the pseudo-terminal's master side; -1 without one
  std::optional<int> wait_status_;
};

// PATH and HOME of this process, and TMPDIR as given: what every program of
// these tests starts from.
Environment BaseEnvironment(const std::string& tmpdir);

}  // namespace e2e
