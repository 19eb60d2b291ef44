/*
 * Exercises process launching with real programs: a Python web server that is started and stopped,
 * a program that quits at once, and a server whose starter is killed. The last case forks a child
 * to play the test process, receives the server's pid through a pipe and watches /proc until that
 * server is gone.
 */
#include "service_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

TEST(ServiceProcessTest, StartsWaitsForThePortAndStops) {
  const int port = testsupport::FreeTcpPort();
  ASSERT_GT(port, 0);
  auto server = testsupport::ServiceProcess::Start(
      {.argv = {"python3", "-m", "http.server", "--bind", "127.0.0.1", std::to_string(port)},
       .ready_port = port});
  ASSERT_TRUE(server.has_value()) << server.error().message();
  (*server)->Stop();
  // Here the timeout is the good outcome: for 200 ms nothing may answer on the port.
  EXPECT_FALSE(testsupport::WaitForPort(port, std::chrono::milliseconds(200)));
}

TEST(ServiceProcessTest, ReportsAProgramThatExitsEarly) {
  auto failed = testsupport::ServiceProcess::Start(
      {.argv = {"false"}, .ready_port = testsupport::FreeTcpPort(),
       .ready_timeout = std::chrono::seconds(5)});
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().message().find("exited before it opened port"), std::string::npos);
}

// Alive: listed, and not a zombie waiting for a parent to collect it.
bool Running(pid_t pid) {
  // The line starts like `123 (sleep) S`; a missing file makes the reads fail and gives false.
  // Splitting at spaces relies on a command name without any.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_text, command, state;
  return static_cast<bool>(stat >> pid_text >> command >> state) && state != "Z";
}

TEST(ServiceProcessTest, AServerEndsWithATestThatIsKilled) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t test = fork();
  ASSERT_GE(test, 0);
  if (test == 0) {
    // Stands for a test binary: starts a server, then dies without cleaning up.
    auto server = testsupport::ServiceProcess::Start({.argv = {"sleep", "600"}});
    // -1 tells the parent that the start failed, which ASSERT_GT catches below.
    const pid_t server_pid = server ? (*server)->pid() : -1;
    (void)!write(pipe_fds[1], &server_pid, sizeof server_pid);
    raise(SIGKILL);
  }
  // With this end closed, a child that dies before writing leads to a short read instead of an
  // endless wait.
  close(pipe_fds[1]);
  pid_t server_pid = -1;
  ASSERT_EQ(read(pipe_fds[0], &server_pid, sizeof server_pid), static_cast<ssize_t>(sizeof server_pid));
  close(pipe_fds[0]);
  ASSERT_EQ(waitpid(test, nullptr, 0), test);
  ASSERT_GT(server_pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Running(server_pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const bool outlived = Running(server_pid);
  // Keeps a failing run from leaving the sleep behind for its 600 seconds.
  if (outlived) kill(server_pid, SIGKILL);
  EXPECT_FALSE(outlived) << "the server outlived the test that started it";
}

}  // namespace
