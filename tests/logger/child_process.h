#pragma once

// Runs code that takes over the process's standard streams (the logger does)
// in a forked child, so the test runner's own streams stay untouched.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace loggertest {

using Env = std::vector<std::pair<std::string, std::string>>;

struct ChildResult {
  int exit_code = -1;  // -1: killed, or did not end in time
  std::string out;     // what reached the child's standard output
  std::string err;     // what reached its standard error
};

// The child starts with the logger's variables and LOGGER_CONFIG_BASE_URL
// unset, TZ=UTC, then `env`; runs `body` and ends through std::exit(0), so
// exit handlers run as in a real process end. `body` must not use gtest
// assertions: report through output or the exit status (std::exit(n)).
ChildResult RunInChild(const Env& env, const std::function<void()>& body,
                       std::chrono::seconds timeout = std::chrono::seconds(30));

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);

// The text split at "\n", without the empty piece after a final "\n".
std::vector<std::string> Lines(const std::string& text);

}  // namespace loggertest
