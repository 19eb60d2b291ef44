#pragma once

// A throw-away redis-server on a free loopback port, and a direct hiredis
// connection to it for seeding keys and looking at what the server saw.

#include <hiredis/hiredis.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "service_process.h"

namespace redistest {

class RedisServer {
 public:
  // Extra arguments go to redis-server (e.g. {"--requirepass", "..."}).
  static Result<std::unique_ptr<RedisServer>> Start(std::vector<std::string> extra_args = {});

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  const testsupport::ServiceProcess& process() const { return *process_; }

 private:
  RedisServer(int port, std::unique_ptr<testsupport::ServiceProcess> process)
      : port_(port), process_(std::move(process)) {}
  int port_;
  std::unique_ptr<testsupport::ServiceProcess> process_;
};

struct ReplyFree {
  void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using RawReply = std::unique_ptr<redisReply, ReplyFree>;

// A plain connection of the test's own, independent of the client under test.
class RawConnection {
 public:
  static Result<RawConnection> Open(const RedisServer& server, const std::string& password = "");
  // Fails the calling test's expectations through the returned error.
  Result<RawReply> Command(const std::vector<std::string>& args);
  // Sets every key to "v", in batches.
  Status SetKeys(const std::vector<std::string>& keys);
  Result<std::vector<std::string>> AllKeys();
  // calls + failed + rejected calls of one command since the last CONFIG RESETSTAT.
  Result<std::int64_t> CommandCalls(const std::string& command);

 private:
  struct ContextFree {
    void operator()(redisContext* context) const { redisFree(context); }
  };
  explicit RawConnection(redisContext* context) : context_(context) {}
  std::unique_ptr<redisContext, ContextFree> context_;
};

}  // namespace redistest
