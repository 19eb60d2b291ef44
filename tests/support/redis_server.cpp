/*
 * Launches redis-server on a free loopback port in its own scratch folder and returns a handle
 * once the port accepts connections.
 */
#include "redis_server.h"

namespace testsupport {

Result<std::unique_ptr<RedisServer>> RedisServer::Start() {
  auto dir = ScratchDir::Create("redis");
  if (!dir) return FailWrap("start redis-server", dir.error());
  const int port = FreeTcpPort();
  if (port == 0) return Fail("start redis-server: no free port");
  ProcessLaunch launch;
  // An empty save rule and appendonly off disable both ways Redis writes its data to disk.
  launch.argv = {"redis-server", "--port", std::to_string(port), "--bind", "127.0.0.1",
               "--save", "", "--appendonly", "no", "--dir", (*dir)->path()};
  launch.log_file = (*dir)->File("redis.log");
  launch.ready_port = port;
  auto process = ServiceProcess::Start(std::move(launch));
  if (!process) return FailWrap("start redis-server", process.error());
  return std::unique_ptr<RedisServer>(new RedisServer(std::move(*dir), std::move(*process), port));
}

}  // namespace testsupport
