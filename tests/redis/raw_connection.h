#pragma once

// A direct hiredis connection of the test's own, independent of the client
// under test, for seeding keys and looking at what the server saw.

#include <hiredis/hiredis.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "errors/error.h"
#include "redis_server.h"

namespace redistest {

struct ReplyFree {
  void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using RawReply = std::unique_ptr<redisReply, ReplyFree>;

class RawConnection {
 public:
  static Result<RawConnection> Open(const testsupport::RedisServer& server);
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
