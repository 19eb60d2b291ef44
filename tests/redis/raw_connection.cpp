/*
 * Talks to the server over one blocking hiredis context. The key and statistics helpers go through
 * Command, which turns a broken connection and an error reply alike into a failed result, so they
 * handle only successful replies. State on the connection lasts between calls: after a SELECT,
 * SetKeys and AllKeys work on that database.
 */
#include "raw_connection.h"

#include <algorithm>
#include <sstream>

namespace redistest {

Result<RawConnection> RawConnection::Open(const testsupport::RedisServer& server) {
  redisContext* context = redisConnect("127.0.0.1", server.port());
  // hiredis returns null when it cannot allocate a context, and otherwise a context whose err is
  // set on failure. That context still has to be freed, after its text is copied out, because
  // errstr lies inside it.
  if (context == nullptr || context->err) {
    std::string why = context ? context->errstr : "out of memory";
    if (context) redisFree(context);
    return Fail("raw connect: " + why);
  }
  return RawConnection(context);
}

Result<RawReply> RawConnection::Command(const std::vector<std::string>& args) {
  // The pointers borrow from args, which outlives the blocking call. Passing lengths alongside
  // keeps arguments with NULs or line breaks whole.
  std::vector<const char*> argv;
  std::vector<size_t> lengths;
  for (const auto& arg : args) {
    argv.push_back(arg.data());
    lengths.push_back(arg.size());
  }
  RawReply reply(static_cast<redisReply*>(
      redisCommandArgv(context_.get(), static_cast<int>(argv.size()), argv.data(), lengths.data())));
  // A null reply means the connection itself failed and the reason is in the context; a command
  // the server refuses comes back as a reply of type error instead.
  if (!reply) return Fail(std::string("raw command: ") + context_->errstr);
  if (reply->type == REDIS_REPLY_ERROR) return Fail("raw command: " + std::string(reply->str, reply->len));
  return reply;
}

Status RawConnection::SetKeys(const std::vector<std::string>& keys) {
  // 2501 keys go out as five MSETs of 500 pairs and one of a single pair. An empty list sends
  // nothing and succeeds, and a failure leaves the earlier batches in place.
  constexpr std::size_t kBatch = 500;
  for (std::size_t i = 0; i < keys.size(); i += kBatch) {
    std::vector<std::string> args{"mset"};
    for (std::size_t j = i; j < std::min(keys.size(), i + kBatch); ++j) {
      args.push_back(keys[j]);
      args.emplace_back("v");
    }
    if (auto reply = Command(args); !reply) return Fail(reply.error());
  }
  return {};
}

Result<std::vector<std::string>> RawConnection::AllKeys() {
  auto reply = Command({"keys", "*"});
  if (!reply) return Fail(reply.error());
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < (*reply)->elements; ++i) {
    // Built from pointer and length, so a key containing a NUL is returned whole.
    keys.emplace_back((*reply)->element[i]->str, (*reply)->element[i]->len);
  }
  return keys;
}

Result<std::int64_t> RawConnection::CommandCalls(const std::string& command) {
  auto reply = Command({"info", "commandstats"});
  if (!reply) return Fail(reply.error());
  // cmdstat_del:calls=3,usec=9,usec_per_call=3.00,rejected_calls=0,failed_calls=0
  std::istringstream lines(std::string((*reply)->str, (*reply)->len));
  // The closing colon keeps "del" from matching a longer command name that starts the same way.
  const std::string prefix = "cmdstat_" + command + ":";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::int64_t total = 0;
    std::istringstream fields(line.substr(prefix.size()));
    for (std::string field; std::getline(fields, field, ',');) {
      auto eq = field.find('=');
      std::string name = field.substr(0, eq);
      // The sample line above gives 3 + 0 + 0 = 3; the usec fields are passed over. INFO ends
      // lines with CR LF, so the last field still carries a CR, at which stoll stops.
      if (name == "calls" || name == "rejected_calls" || name == "failed_calls") total += std::stoll(field.substr(eq + 1));
    }
    return total;
  }
  return 0;  // never called since the last reset
}

}  // namespace redistest
