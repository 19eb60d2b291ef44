/*
 * Starts a child process with its output sent to files, waits for it and reports its wall time,
 * processor time and peak memory. SIGINT and SIGTERM only set a flag; the wait loop sees it,
 * passes SIGTERM to the child and still collects it before returning. The flag is not cleared, so
 * later runs are refused.
 */
#include "upload_process.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace bench {
namespace {

// A type that a signal handler may write while other code reads it.
volatile sig_atomic_t interrupted = 0;

void NoteInterrupt(int) { interrupted = 1; }

std::string Tail(const std::string& file, std::size_t limit = 4000) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The end is kept, as the last messages usually name the cause: 5000 bytes become "..." and the
  // last 4000.
  return text.size() > limit ? "..." + text.substr(text.size() - limit) : text;
}

std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    bool overridden = false;
    // Inherited entries that `extra` sets are dropped, so no name appears twice. Including "="
    // keeps a longer name with the same beginning.
    for (const auto& [name, value] : extra) overridden |= text.starts_with(name + "=");
    if (!overridden) env.emplace_back(text);
  }
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
  return env;
}

// The pointers lead into the strings' own buffers, so `texts` must outlive them unchanged. The
// closing null marks the end of the array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

}  // namespace

void StopChildOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = &NoteInterrupt;  // no SA_RESTART: wait4 returns EINTR
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

bool UploadInterrupted() { return interrupted != 0; }

std::string SelfPath() {
  char path[PATH_MAX];
  // readlink adds no terminating null, so the returned size sets the length.
  const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return size > 0 ? std::string(path, static_cast<std::size_t>(size)) : std::string();
}

Result<ProcessCost> RunMeasured(const ProcessRun& run) {
  if (UploadInterrupted()) return Fail("interrupted");
  std::vector<std::string> argv = run.argv;
  std::vector<std::string> env = Environment(run.env);
  std::vector<char*> argv_pointers = Pointers(argv);
  std::vector<char*> env_pointers = Pointers(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, run.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, run.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // Taken before the spawn, so process start-up counts towards the wall time.
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // Searches PATH for bare names such as "curl", and returns the error number instead of setting
  // errno.
  const int spawned = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, argv_pointers.data(),
                                   env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return Fail("run " + argv[0] + ": " + std::strerror(spawned));

  int status = 0;
  rusage usage{};
  bool stopped = false;
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return Fail("run " + argv[0] + ": wait: " + std::strerror(errno));
    // `stopped` prevents a second SIGTERM once one was delivered; the loop then waits on until the
    // child has ended.
    if (UploadInterrupted() && !stopped) stopped = ::kill(pid, SIGTERM) == 0;
  }
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
  // Checked before the status, so a child ended by our own SIGTERM is reported as interrupted.
  if (stopped) return Fail("interrupted");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string how = WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                                : "exited with status " + std::to_string(WEXITSTATUS(status));
    return Fail("run " + argv[0] + ": it " + how + "; its standard error:\n" + Tail(run.stderr_file));
  }
  // Linux gives `ru_maxrss` in KiB, so it needs no conversion.
  return ProcessCost{wall.count(), Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss};
}

}  // namespace bench
