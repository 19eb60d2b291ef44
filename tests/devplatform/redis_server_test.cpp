// The Redis harness: a real server on loopback that keeps nothing on disk.

#include <hiredis/hiredis.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "redis_server.h"

namespace {

using Reply = std::unique_ptr<redisReply, decltype(&freeReplyObject)>;

TEST(RedisHarness, ServesOnLoopbackWithoutPersistence) {
  const auto redis = testsupport::RedisServer::Start();
  ASSERT_TRUE(redis) << redis.error().message();
  // hiredis reports a refused connection through err on a context that is not null, so the check
  // below looks at both.
  std::unique_ptr<redisContext, decltype(&redisFree)> context(
      redisConnect((*redis)->host().c_str(), (*redis)->port()), &redisFree);
  ASSERT_TRUE(context && context->err == 0) << (context ? context->errstr : "no context");
  // Wraps each reply so that it is freed. A reply is null when the connection itself fails, which
  // is why callers test the pointer before its type.
  const auto command = [&](const char* format, auto... args) {
    return Reply(static_cast<redisReply*>(redisCommand(context.get(), format, args...)), &freeReplyObject);
  };

  ASSERT_TRUE(command("SET %s %s", "em_reg_code:1", "x"));
  const Reply value = command("GET %s", "em_reg_code:1");
  ASSERT_TRUE(value && value->type == REDIS_REPLY_STRING);
  // Built from pointer and length, because a reply may contain NUL bytes.
  EXPECT_EQ(std::string(value->str, value->len), "x");

  for (const auto& [setting, expected] : {std::pair{"save", ""}, std::pair{"appendonly", "no"},
                                          std::pair{"bind", "127.0.0.1"}}) {
    const Reply config = command("CONFIG GET %s", setting);
    // CONFIG GET answers with the setting's name followed by its value, so exactly two elements
    // are expected and element 1 is compared.
    ASSERT_TRUE(config && config->type == REDIS_REPLY_ARRAY && config->elements == 2) << setting;
    EXPECT_EQ(std::string(config->element[1]->str), expected) << setting;
  }
}

}  // namespace
