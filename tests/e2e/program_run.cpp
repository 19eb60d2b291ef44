/*
 * Starts child programs with posix_spawn, sends their standard output and error into in-memory
 * files and turns the way they ended into one number. A run goes either through RunProgram, which
 * blocks until the child is gone, or through RunningProgram::Start, whose handle can look at the
 * output meanwhile; both rely on Spawn, ReadAll and ExitStatus. The handle's wait_status_ decides
 * what may still be done with the pid: it is empty until Ended or Wait has reaped the child, and
 * set from then on.
 */
#include "program_run.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace e2e {
namespace {

// Everything written to `fd` so far, read from its start.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  ssize_t got = 0;
  off_t at = 0;
  // pread leaves the file offset alone. The child writes through a duplicate of this descriptor
  // and so shares the offset; a plain read would move the place where its next output lands. An
  // error ends the loop just as the end of the file does.
  while ((got = pread(fd, buffer, sizeof buffer, at)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  return text;
}

// An anonymous in-memory file that receives one of the child's streams.
class CapturedStream {
 public:
  explicit CapturedStream(const char* name) : fd_(memfd_create(name, 0)) {}
  ~CapturedStream() {
    if (fd_ >= 0) close(fd_);
  }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  int fd() const { return fd_; }
  std::string Read() const { return ReadAll(fd_); }

 private:
  int fd_;
};

// What posix_spawn needs of a run: texts that stay alive, as pointer lists.
struct SpawnArguments {
  explicit SpawnArguments(const ProgramRun& run) : args(run.argv) {
    for (const auto& [name, value] : run.env) env_text.push_back(name + "=" + value);
    // The pointers are taken only once env_text is complete, since a later push_back could move
    // the strings. Both lists end in a null pointer, as exec expects.
    for (auto& entry : env_text) envp.push_back(entry.data());
    envp.push_back(nullptr);
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
  }
  std::vector<std::string> env_text;
  std::vector<char*> envp;
  std::vector<std::string> args;
  std::vector<char*> argv;
};

// Starts `run` with its standard output and error going to the two files,
// and its standard input from `in_fd` (-1: /dev/null).
Result<pid_t> Spawn(const ProgramRun& run, int out_fd, int err_fd, int in_fd = -1) {
  SpawnArguments spawn(run);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, in_fd, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
  if (!run.working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, run.working_dir.c_str());
  // posix_spawnp searches the PATH of this process; the child's own PATH is
  // the one in `env`, which BaseEnvironment copies from here.
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, spawn.argv[0], &actions, nullptr, spawn.argv.data(), spawn.envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself instead of setting errno.
  if (spawned != 0) return Fail("run " + run.argv[0] + ": " + std::strerror(spawned));
  return pid;
}

// waitpid is called without WUNTRACED, so a status is either an exit or a death by signal: exit 3
// gives 3, SIGKILL (9) gives 128 + 9 = 137.
int ExitStatus(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

}  // namespace

Result<std::unique_ptr<RunningProgram>> RunningProgram::Start(const ProgramRun& run) {
  if (run.argv.empty()) return Fail("run program: no program named");
  int terminal = -1;
  int terminal_side = -1;
  if (run.terminal_input && openpty(&terminal, &terminal_side, nullptr, nullptr, nullptr) != 0) {
    return Fail(std::string("run program: openpty: ") + std::strerror(errno));
  }
  const int out = memfd_create("stdout", MFD_CLOEXEC);
  const int err = memfd_create("stderr", MFD_CLOEXEC);
  auto pid = out < 0 || err < 0 ? Result<pid_t>(Fail(std::string("run program: memfd_create: ") + std::strerror(errno)))
                                : Spawn(run, out, err, terminal_side);
  // The child has its own copy as standard input, so this one goes whether or not the spawn
  // worked.
  if (terminal_side >= 0) close(terminal_side);
  if (!pid) {
    for (int fd : {out, err, terminal}) {
      if (fd >= 0) close(fd);
    }
    return Fail(pid.error());
  }
  // Without O_NONBLOCK, TerminalShows would block in read once the terminal had nothing more to
  // show.
  if (terminal >= 0) fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<RunningProgram>(new RunningProgram(*pid, out, err, terminal));
}

RunningProgram::~RunningProgram() {
  if (!wait_status_) {
    // Until it is reaped the child keeps its pid, so the signal can't reach an unrelated process
    // that got the same number.
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  close(out_fd_);
  close(err_fd_);
  if (terminal_fd_ >= 0) close(terminal_fd_);
}

std::string RunningProgram::Out() const { return ReadAll(out_fd_); }
std::string RunningProgram::Err() const { return ReadAll(err_fd_); }

Status RunningProgram::Type(const std::string& text) const {
  if (terminal_fd_ < 0) return Fail("type: the program has no terminal");
  if (write(terminal_fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    return Fail(std::string("type: ") + std::strerror(errno));
  }
  return {};
}

bool RunningProgram::TerminalEchoes() const {
  termios settings{};
  return terminal_fd_ >= 0 && tcgetattr(terminal_fd_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

std::string RunningProgram::TerminalShows() const {
  std::string shown;
  char buffer[4096];
  ssize_t got = 0;
  // Reading takes the bytes out of the terminal, so a second call returns only what arrived after
  // the first. The loop ends when read would block or fails.
  while (terminal_fd_ >= 0 && (got = read(terminal_fd_, buffer, sizeof buffer)) > 0) {
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  return shown;
}

bool RunningProgram::Ended() {
  if (wait_status_) return true;
  int wait_status = 0;
  // WNOHANG makes waitpid return 0 while the child runs. The status is kept because a child can be
  // reaped just once.
  if (waitpid(pid_, &wait_status, WNOHANG) != pid_) return false;
  wait_status_ = wait_status;
  return true;
}

void RunningProgram::Signal(int signal) const {
  if (!wait_status_) kill(pid_, signal);
}

Result<ProgramOutcome> RunningProgram::Wait() {
  while (!wait_status_) {
    int wait_status = 0;
    if (waitpid(pid_, &wait_status, 0) == pid_) {
      wait_status_ = wait_status;
    } else if (errno != EINTR) {
      return Fail(std::string("wait for the program: ") + std::strerror(errno));
    }
  }
  return ProgramOutcome{ExitStatus(*wait_status_), ReadAll(out_fd_), ReadAll(err_fd_)};
}

Result<ProgramOutcome> RunProgram(const ProgramRun& run) {
  if (run.argv.empty()) return Fail("run program: no program named");
  CapturedStream out("stdout");
  CapturedStream err("stderr");
  if (out.fd() < 0 || err.fd() < 0) return Fail(std::string("run program: memfd_create: ") + std::strerror(errno));

  auto pid = Spawn(run, out.fd(), err.fd());
  if (!pid) return Fail(pid.error());

  int wait_status = 0;
  // Waiting before reading works because the streams are files: the child can't stall on a full
  // pipe that nobody drains.
  while (waitpid(*pid, &wait_status, 0) < 0) {
    if (errno != EINTR) return Fail("wait for " + run.argv[0] + ": " + std::strerror(errno));
  }
  return ProgramOutcome{ExitStatus(wait_status), out.Read(), err.Read()};
}

Environment BaseEnvironment(const std::string& tmpdir) {
  Environment env;
  for (const char* name : {"PATH", "HOME"}) {
    // A variable unset here is left out, not passed on empty.
    if (const char* value = std::getenv(name)) env.emplace_back(name, value);
  }
  env.emplace_back("TMPDIR", tmpdir);
  return env;
}

}  // namespace e2e
