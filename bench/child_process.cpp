/*
 * Runs programs as child processes and reports what each run cost, and reads a running process's
 * processor time from /proc. RunMeasured prepares arguments, environment and streams, spawns the
 * child and waits with wait4, which returns exit status and resource usage together; RunSelf takes
 * the same path with this executable. A flag set by the signal handler connects signals to that
 * wait, once UnwindOnInterrupt has installed the handler.
 */
#include "child_process.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace bench {
namespace {

// Nothing clears the flag, so after one noted signal every later RunMeasured fails before it
// spawns anything.
volatile sig_atomic_t interrupted = 0;

void NoteInterrupt(int) { interrupted = 1; }

// The last `limit` bytes of a child's output, for the error text.
std::string Tail(const std::string& file, std::size_t limit = 4000) {
  // A file that cannot be opened yields an empty text. With the default limit, 5000 bytes come
  // back as "..." and the last 4000.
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
    // Compares with the "=" included, so setting PATH does not drop an entry such as PATH_INFO.
    for (const auto& [name, value] : extra) overridden |= text.starts_with(name + "=");
    if (!overridden) env.emplace_back(text);
  }
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
  return env;
}

// The pointers lead into `texts`, which must stay alive and unchanged until the spawn; the closing
// null ends the list for posix_spawnp.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Where the child's standard streams go.
void Redirect(posix_spawn_file_actions_t& actions, const ProcessRun& run) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (run.stdout_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, run.stdout_file.c_str(), kFlags, 0600);
  }
  // Comes before the comparison, so with both names empty standard error is inherited and does not
  // follow standard output to /dev/null.
  if (run.stderr_file.empty()) return;
  if (run.stderr_file == run.stdout_file) {
    // Both streams then share one write position; opening the file twice would let them overwrite
    // each other. Standard output must already be redirected, as actions run in the order added.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, run.stderr_file.c_str(), kFlags, 0600);
  }
}

}  // namespace

void UnwindOnInterrupt() {
  // A child does not inherit the handler: exec resets caught signals to their default action.
  struct sigaction action {};
  action.sa_handler = &NoteInterrupt;  // no SA_RESTART: wait4 returns EINTR
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return interrupted != 0; }

Result<double> ProcessorSeconds(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return Fail("read " + path + ": the process is gone");
  // The command name in parentheses may hold spaces; the fields after it
  // are: state, ppid, pgrp, session, tty, tpgid, flags, four fault counts,
  // then utime and stime in clock ticks.
  const auto name_end = line.rfind(')');
  // The search runs from the end because the name may itself contain a closing parenthesis.
  if (name_end == std::string::npos) return Fail("read " + path + ": no command name");
  std::istringstream fields(line.substr(name_end + 1));
  std::string skipped;
  // State to flags are 7 fields and the fault counts 4, which makes the 11 skipped.
  for (int i = 0; i < 11; ++i) fields >> skipped;
  unsigned long long user_ticks = 0, system_ticks = 0;
  if (!(fields >> user_ticks >> system_ticks)) return Fail("read " + path + ": no processor times");
  // At 100 ticks a second, 250 user and 50 system ticks give 3.0 seconds.
  return static_cast<double>(user_ticks + system_ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::string SelfPath() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the returned size sets the length; failure gives an
  // empty string, which RunSelf checks for.
  const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return size > 0 ? std::string(path, static_cast<std::size_t>(size)) : std::string();
}

Result<ProcessCost> RunMeasured(const ProcessRun& run) {
  if (Interrupted()) return Fail("interrupted");
  if (run.argv.empty() || run.argv[0].empty()) return Fail("run: no program");
  const std::string& program = run.argv[0];
  std::vector<std::string> argv = run.argv;
  std::vector<std::string> env = ChildEnvironment(run.env);
  std::vector<char*> argv_pointers = Pointers(argv);
  std::vector<char*> env_pointers = Pointers(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  Redirect(actions, run);
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned =
      posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv_pointers.data(), env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (spawned != 0) return Fail("run " + program + ": " + std::strerror(spawned));

  int status = 0;
  rusage usage{};
  bool stopped = false;
  // A signal makes wait4 fail with EINTR. SIGTERM is then passed on once, and the loop keeps
  // waiting so that the child is reaped.
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return Fail("run " + program + ": wait: " + std::strerror(errno));
    if (Interrupted() && !stopped) stopped = ::kill(pid, SIGTERM) == 0;
  }
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
  // Checked before the exit status, so a child that ends with 0 after SIGTERM still yields no
  // measurement.
  if (stopped) return Fail("interrupted");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string how = WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                                : "exited with status " + std::to_string(WEXITSTATUS(status));
    const std::string output = run.stderr_file.empty() ? "" : "; its output:\n" + Tail(run.stderr_file);
    return Fail("run " + program + ": it " + how + output);
  }
  // Linux gives ru_maxrss in KiB, so it needs no conversion.
  return ProcessCost{wall.count(), Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss};
}

Status RunSelf(const ChildLaunch& launch) {
  const std::string self = SelfPath();
  if (self.empty()) return Fail("run child: cannot find this program through /proc/self/exe");
  ProcessRun run{.argv = {self}, .env = launch.env, .stdout_file = launch.log_file, .stderr_file = launch.log_file};
  run.argv.insert(run.argv.end(), launch.args.begin(), launch.args.end());
  // The cost is dropped; callers learn only whether the child succeeded.
  if (auto ran = RunMeasured(run); !ran) return Fail(ran.error());
  return {};
}

}  // namespace bench
