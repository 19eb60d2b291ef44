#pragma once

// A stand-in for the console's log-configuration endpoint, and the reading of
// the log lines a child process wrote.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_server.h"

namespace reloadtest {

// Answers GET on every path with the current status and body, and records
// the paths asked for.
class TraceLogConsole {
 public:
  TraceLogConsole();
  void Answer(int status, std::string body);
  std::vector<std::string> Paths();
  int Requests() { return static_cast<int>(Paths().size()); }
  std::string url() const { return server_.url(); }

 private:
  httptest::TestServer server_;
  std::mutex mutex_;
  int status_ = 200;
  std::string body_;
  std::vector<std::string> paths_;
};

// The JSON lines of a text; other lines are left out.
std::vector<nlohmann::ordered_json> JsonLines(const std::string& text);

}  // namespace reloadtest
