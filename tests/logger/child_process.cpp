/*
 * Runs a test's code in a forked child whose standard output and error go to two files, then
 * returns their content with the exit status. The parent creates a temporary folder, forks, and
 * polls until the child ends or its time is up. It reads the files before the folder goes out of
 * scope and is deleted. The child sets up its streams and environment before the body runs, and
 * never returns into the test runner.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace loggertest {

namespace {

// Cleared before the test's own values are set, so settings from the calling shell cannot change a
// result.
constexpr const char* kClearedVariables[] = {
    "SERVICE_NAME",      "DEV_MODE",          "LOGGER_LOG_LEVEL",       "LOGGER_FILE_NAME",
    "LOGGER_MAX_SIZE",   "LOGGER_MAX_BACKUP", "LOGGER_MAX_AGE",         "LOGGER_COMPRESS_ENABLE",
    "LOGGER_CONFIG_BASE_URL",
};

[[noreturn]] void RunChild(const Env& env, const std::function<void()>& body, const std::string& out,
                           const std::string& err) {
  const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // _exit skips exit handlers and buffers inherited from the parent. Status 120 marks a failed
  // setup, 121 an exception from the body.
  if (out_fd < 0 || err_fd < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 || ::dup2(err_fd, STDERR_FILENO) < 0) _exit(120);
  ::close(out_fd);
  ::close(err_fd);
  for (const char* name : kClearedVariables) ::unsetenv(name);
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // Applied last, so a test may also replace TZ.
  for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
  try {
    body();
  } catch (...) {
    _exit(121);
  }
  // std::exit does not unwind the stack, so the child's copy of TempDir is not destroyed and the
  // folder stays for the parent to read.
  std::exit(0);
}

}  // namespace

ChildResult RunInChild(const Env& env, const std::function<void()>& body, std::chrono::seconds timeout) {
  TempDir dir;
  const std::string out = dir / "stdout";
  const std::string err = dir / "stderr";
  // Nothing buffered in this process may be written a second time by the child.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) RunChild(env, body, out, err);

  ChildResult result;
  if (pid < 0) return result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      // Keeps exit_code at -1 even if the child ended by itself just before the kill.
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so it needs a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "vx8-logger-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Inner empty lines are kept: "a\n\nb" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace loggertest
