/*
 * Forks and execs a server, polls its loopback port until it answers, and later ends its whole
 * process group. Start returns a handle only when the port is open or no port was asked for; on a
 * timeout the handle is destroyed on the way out, which stops the child. The stored pid ties the
 * methods together: zero means the child is already collected, and Stop then does nothing.
 */
#include "service_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const sockaddr_in addr = Loopback(port);
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// Collects the child when it has ended, so it gives true once per child; after that the caller
// must clear its pid.
bool Exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

int FreeTcpPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 asks the kernel to pick a free one, which getsockname then reads back. The port is
  // released again before the return, and a result of 0 reports failure.
  sockaddr_in addr = Loopback(0);
  socklen_t len = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) close(fd);
    return 0;
  }
  close(fd);
  return ntohs(addr.sin_port);
}

bool WaitForPort(int port, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Accepts(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

Result<std::unique_ptr<ServiceProcess>> ServiceProcess::Start(ProcessLaunch launch) {
  if (launch.argv.empty()) return Fail("start process: no program given");
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return Fail(std::string("start process: fork: ") + std::strerror(errno));
  if (pid == 0) {
    // Child: its own process group, so stopping it reaches its children too.
    setpgid(0, 0);
    // A test binary that dies by a signal runs no destructor: the kernel
    // ends the server with it, or it would keep its port and its processor
    // time for every later test and benchmark. (The signal comes when the
    // starting thread ends, so servers are started by threads that outlive
    // them.) A parent gone before the request is noticed here.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // _exit skips the exit handlers and stream buffers copied from the parent.
    if (getppid() != parent) _exit(125);
    const int out = open(launch.log_file.empty() ? "/dev/null" : launch.log_file.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    for (const auto& [name, value] : launch.env) setenv(name.c_str(), value.c_str(), 1);
    if (!launch.working_dir.empty() && chdir(launch.working_dir.c_str()) != 0) _exit(126);
    // execvp wants a null-terminated array of writable pointers; they point into launch.argv,
    // which must not change from here on.
    std::vector<char*> args;
    for (auto& arg : launch.argv) args.push_back(arg.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when exec fails; a caller waiting for a port then gets the early-exit error.
    _exit(127);
  }
  std::unique_ptr<ServiceProcess> process(new ServiceProcess(pid, launch.log_file));
  if (launch.ready_port == 0) return process;
  const auto deadline = std::chrono::steady_clock::now() + launch.ready_timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Accepts(launch.ready_port)) return process;
    if (Exited(pid)) {
      // Exited has already collected the child, so the destructor must not signal a pid that may
      // be reused.
      process->pid_ = 0;
      return Fail("start process: " + launch.argv[0] + " exited before it opened port " +
                  std::to_string(launch.ready_port) + ": " + process->Log());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string log = process->Log();
  return Fail("start process: " + launch.argv[0] + " did not open port " +
              std::to_string(launch.ready_port) + ": " + log);
}

void ServiceProcess::Stop() {
  // A pid of 0 must not reach kill: negated it is still 0, which would signal this process's own
  // group.
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!Exited(pid_)) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid_, SIGKILL);
      // SIGKILL can't be ignored, so this blocking wait comes to an end and leaves no zombie.
      waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = 0;
}

ServiceProcess::~ServiceProcess() { Stop(); }

std::string ServiceProcess::Log() const {
  if (log_file_.empty()) return "";
  std::ifstream in(log_file_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace testsupport
