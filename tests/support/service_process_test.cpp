#include "service_process.h"

#include <gtest/gtest.h>

namespace {

TEST(ServiceProcessTest, StartsWaitsForThePortAndStops) {
  const int port = testsupport::FreeTcpPort();
  ASSERT_GT(port, 0);
  auto server = testsupport::ServiceProcess::Start(
      {.argv = {"python3", "-m", "http.server", "--bind", "127.0.0.1", std::to_string(port)},
       .ready_port = port});
  ASSERT_TRUE(server.has_value()) << server.error().message();
  (*server)->Stop();
  EXPECT_FALSE(testsupport::WaitForPort(port, std::chrono::milliseconds(200)));
}

TEST(ServiceProcessTest, ReportsAProgramThatExitsEarly) {
  auto failed = testsupport::ServiceProcess::Start(
      {.argv = {"false"}, .ready_port = testsupport::FreeTcpPort(),
       .ready_timeout = std::chrono::seconds(5)});
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().message().find("exited before it opened port"), std::string::npos);
}

}  // namespace
