#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace e2e {
namespace {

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
  std::string Read() const {
    std::string text;
    char buffer[65536];
    ssize_t got = 0;
    off_t at = 0;
    while ((got = pread(fd_, buffer, sizeof buffer, at)) > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
    return text;
  }

 private:
  int fd_;
};

}  // namespace

Result<ProgramOutcome> RunProgram(const ProgramRun& run) {
  if (run.argv.empty()) return Fail("run program: no program named");
  CapturedStream out("stdout");
  CapturedStream err("stderr");
  if (out.fd() < 0 || err.fd() < 0) return Fail(std::string("run program: memfd_create: ") + std::strerror(errno));

  std::vector<std::string> env_text;
  for (const auto& [name, value] : run.env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = run.argv;
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.fd(), STDERR_FILENO);
  if (!run.working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, run.working_dir.c_str());

  // posix_spawnp searches the PATH of this process; the child's own PATH is
  // the one in `env`, which BaseEnvironment copies from here.
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return Fail("run " + run.argv[0] + ": " + std::strerror(spawned));

  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) return Fail("wait for " + run.argv[0] + ": " + std::strerror(errno));
  }
  ProgramOutcome outcome;
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  outcome.out = out.Read();
  outcome.err = err.Read();
  return outcome;
}

Environment BaseEnvironment(const std::string& tmpdir) {
  Environment env;
  for (const char* name : {"PATH", "HOME"}) {
    if (const char* value = std::getenv(name)) env.emplace_back(name, value);
  }
  env.emplace_back("TMPDIR", tmpdir);
  return env;
}

}  // namespace e2e
