#pragma once

// Starts a real server process for a test, waits until it accepts TCP
// connections on its port, and stops it (SIGTERM, then SIGKILL) when the
// handle goes away. Output goes to a log file so a failing test can show it.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "errors/error.h"

namespace testsupport {

// A TCP port on 127.0.0.1 that was free a moment ago.
int FreeTcpPort();

// True once 127.0.0.1:port accepts a connection, false after `timeout`.
bool WaitForPort(int port, std::chrono::milliseconds timeout);

// How a server process is started and when it counts as ready.
struct ProcessLaunch {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH
  std::vector<std::pair<std::string, std::string>> env;  // added to this process's environment
  std::string working_dir;  // "" keeps the current one
  std::string log_file;     // stdout and stderr; "" means /dev/null
  int ready_port = 0;       // 0: do not wait
  std::chrono::milliseconds ready_timeout{std::chrono::seconds(30)};
};

class ServiceProcess {
 public:
  // Fails when the program can't be started, exits early or never opens its port.
  static Result<std::unique_ptr<ServiceProcess>> Start(ProcessLaunch launch);
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& log_file() const { return log_file_; }
  // The log file's content, for failure messages.
  std::string Log() const;
  // Stops the process now; the destructor then does nothing.
  void Stop();

 private:
  ServiceProcess(pid_t pid, std::string log_file) : pid_(pid), log_file_(std::move(log_file)) {}
  pid_t pid_;
  std::string log_file_;
};

}  // namespace testsupport
