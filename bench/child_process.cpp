#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits.h>

extern char** environ;

namespace bench {
namespace {

volatile sig_atomic_t interrupted = 0;

void NoteInterrupt(int) { interrupted = 1; }

std::string SelfPath() {
  char path[PATH_MAX];
  const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return size > 0 ? std::string(path, static_cast<std::size_t>(size)) : std::string();
}

// The last `limit` bytes of the child's log, for the error text.
std::string LogTail(const std::string& file, std::size_t limit = 4000) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.size() > limit ? "..." + text.substr(text.size() - limit) : text;
}

// This process's environment with `extra` set on top.
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    bool overridden = false;
    for (const auto& [name, value] : extra) overridden |= text.starts_with(name + "=");
    if (!overridden) env.emplace_back(text);
  }
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

void UnwindOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = &NoteInterrupt;  // no SA_RESTART: waitpid returns EINTR
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return interrupted != 0; }

Status RunSelf(const ChildLaunch& launch) {
  const std::string self = SelfPath();
  if (self.empty()) return Fail("run child: cannot find this program through /proc/self/exe");
  std::vector<std::string> argv = {self};
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());
  std::vector<std::string> env = ChildEnvironment(launch.env);
  std::vector<char*> argv_pointers = Pointers(argv);
  std::vector<char*> env_pointers = Pointers(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, launch.log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv_pointers.data(), env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return Fail(std::string("run child: ") + std::strerror(spawned));

  int status = 0;
  bool stopped = false;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Fail(std::string("run child: wait: ") + std::strerror(errno));
    if (Interrupted() && !stopped) stopped = ::kill(pid, SIGTERM) == 0;
  }
  if (stopped) return Fail("interrupted");
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  const std::string how = WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                              : "exited with status " + std::to_string(WEXITSTATUS(status));
  return Fail("run child: it " + how + "; its log:\n" + LogTail(launch.log_file));
}

}  // namespace bench
