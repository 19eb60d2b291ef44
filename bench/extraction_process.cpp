/*
 * Runs one child process to its end and turns what the kernel reports about it into figures or a
 * failure. The wall clock covers the spawn as well as the run, and the processor time and peak
 * memory come from the same wait that collects the exit status.
 */
#include "extraction_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fmt/format.h>

extern char** environ;

namespace bench {

Result<ProcessMeasure> RunMeasured(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> raw;
  // The pointers borrow from `argv`, which must hold at least the program's name.
  for (const auto& arg : argv) raw.push_back(const_cast<char*>(arg.c_str()));
  raw.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted here.
  if (spawned != 0) return Fail(fmt::format("start {}: {}", argv[0], std::strerror(spawned)));
  int status = 0;
  struct rusage usage {};
  // A signal can interrupt the wait while the child still runs, so EINTR waits again.
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return Fail(fmt::format("wait for {}: {}", argv[0], std::strerror(errno)));
  }
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Fail(fmt::format("{} did not succeed (wait status {})", argv[0], status));
  }
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return ProcessMeasure{.seconds = std::chrono::duration<double>(end - start).count(),
                        .cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime),
                        .peak_rss_kib = usage.ru_maxrss};
}

}  // namespace bench
