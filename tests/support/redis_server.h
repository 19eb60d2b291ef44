#pragma once

// A throw-away Redis server for one test: Debian's redis-server on
// 127.0.0.1 and a free port, no persistence, no password; stopped and its
// folder removed when the handle goes away.
//
//   auto redis = testsupport::RedisServer::Start();
//   ASSERT_TRUE(redis) << redis.error().message();
//   client.Connect((*redis)->address());   // "127.0.0.1:<port>"

#include <memory>
#include <string>

#include "errors/error.h"
#include "scratch_dir.h"
#include "service_process.h"

namespace testsupport {

class RedisServer {
 public:
  static Result<std::unique_ptr<RedisServer>> Start();

  int port() const { return port_; }
  std::string host() const { return "127.0.0.1"; }
  std::string address() const { return host() + ":" + std::to_string(port_); }
  // The server's log, for failure messages.
  std::string Log() const { return process_->Log(); }

 private:
  RedisServer(std::unique_ptr<ScratchDir> dir, std::unique_ptr<ServiceProcess> process, int port)
      : dir_(std::move(dir)), process_(std::move(process)), port_(port) {}
  std::unique_ptr<ScratchDir> dir_;  // outlives the process
  std::unique_ptr<ServiceProcess> process_;
  int port_;
};

}  // namespace testsupport
