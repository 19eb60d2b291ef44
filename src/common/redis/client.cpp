/*
 * Turns key operations into Redis commands and checks the shape of each reply before reading it.
 * NewClient settles the defaults and builds the connection pool through which the commands go.
 * FlushKeysByPrefix drives Scan and Del in turn, carrying the cursor from page to page until the
 * server returns 0.
 */
#include "common/redis/client.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <charconv>
#include <thread>

#include "common/redis/connection_pool.h"

namespace redis {
namespace {

using std::chrono::milliseconds;

constexpr std::int64_t kFlushPageSize = 1000;

constexpr const char* kDefaultAddress = "localhost:6379";
constexpr int kDefaultMaxRetries = 3;
constexpr std::size_t kDefaultConnectionsPerProcessor = 10;
constexpr milliseconds kDefaultDialTimeout{5000};
constexpr milliseconds kReadTimeout{3000};
constexpr milliseconds kMinRetryBackoff{8};
constexpr milliseconds kMaxRetryBackoff{512};

// Zero and negative durations take the fallback. The cast drops fractions: 1,500,000 ns becomes 1
// ms.
template <typename Duration>
milliseconds OrDefault(Duration value, milliseconds fallback) {
  return value > Duration::zero() ? std::chrono::duration_cast<milliseconds>(value) : fallback;
}

errors::Error UnexpectedReply(std::string_view command) {
  return errors::Error("redis: unexpected reply to " + std::string(command));
}

// Simple replies such as PONG arrive as STATUS, bulk strings as STRING; both carry `str` and
// `len`.
bool IsText(const redisReply* reply) {
  return reply->type == REDIS_REPLY_STRING || reply->type == REDIS_REPLY_STATUS;
}

}  // namespace

Client NewClient(const options::RedisOptions& options) {
  ConnectionSettings settings;
  settings.address = options.Address.empty() ? kDefaultAddress : options.Address;
  settings.username = options.Username;
  settings.password = options.Password;
  settings.db = options.DB;
  // 0 gives 3 retries, -1 gives none, 5 stays 5.
  settings.max_retries = options.MaxRetries == 0 ? kDefaultMaxRetries : std::max(options.MaxRetries, 0);
  // hardware_concurrency() may return 0 when the count is unknown; max makes that 1, so the pool
  // holds 10. With 8 processors it holds 80.
  settings.pool_size = options.PoolSize > 0
                           ? static_cast<std::size_t>(options.PoolSize)
                           : kDefaultConnectionsPerProcessor * std::max(1U, std::thread::hardware_concurrency());
  settings.dial_timeout = OrDefault(options.DialTimeout, kDefaultDialTimeout);
  settings.read_timeout = kReadTimeout;
  // By default 3000 + 1000 = 4000 ms, so a wait for a connection outlasts one read that runs into
  // its timeout.
  settings.pool_timeout = OrDefault(options.PoolTimeout, kReadTimeout + milliseconds(1000));
  settings.min_retry_backoff = kMinRetryBackoff;
  settings.max_retry_backoff = kMaxRetryBackoff;
  return Client(std::make_shared<ConnectionPool>(std::move(settings)));
}

Result<ScanPage> Client::Scan(std::uint64_t cursor, std::string_view match, std::int64_t count) const {
  std::vector<std::string> args{"scan", std::to_string(cursor)};
  if (!match.empty()) {
    args.emplace_back("match");
    args.emplace_back(match);
  }
  if (count > 0) {
    args.emplace_back("count");
    args.emplace_back(std::to_string(count));
  }
  auto reply = rdb_->Command(args);
  if (!reply) return Fail(reply.error());

  // [next cursor as text, [key, ...]]
  const redisReply* r = reply->get();
  // The order matters: type and element count are tested before the elements are touched.
  if (r->type != REDIS_REPLY_ARRAY || r->elements != 2 || !IsText(r->element[0]) ||
      r->element[1]->type != REDIS_REPLY_ARRAY) {
    return Fail(UnexpectedReply("scan"));
  }
  ScanPage page;
  const redisReply* next = r->element[0];
  auto [end, ec] = std::from_chars(next->str, next->str + next->len, page.cursor);
  // The whole text must be a number that fits 64 bits: "17x" stops at the x and fails, as do empty
  // text and an overflow.
  if (ec != std::errc() || end != next->str + next->len) return Fail(UnexpectedReply("scan"));
  const redisReply* keys = r->element[1];
  page.keys.reserve(keys->elements);
  for (std::size_t i = 0; i < keys->elements; ++i) {
    if (!IsText(keys->element[i])) return Fail(UnexpectedReply("scan"));
    // Built from pointer and length, so a key with zero bytes in it stays whole.
    page.keys.emplace_back(keys->element[i]->str, keys->element[i]->len);
  }
  return page;
}

Status Client::Ping() const {
  auto reply = rdb_->Command({"ping"});
  if (!reply) return Fail(reply.error());
  if (!IsText(reply->get())) return Fail(UnexpectedReply("ping"));
  return {};
}

Result<std::int64_t> Client::Del(const std::vector<std::string>& keys) const {
  // Redis answers a DEL without keys with an error, so the empty list ends here.
  if (keys.empty()) return 0;
  std::vector<std::string> args;
  args.reserve(keys.size() + 1);
  args.emplace_back("del");
  args.insert(args.end(), keys.begin(), keys.end());
  auto reply = rdb_->Command(args);
  if (!reply) return Fail(reply.error());
  if ((*reply)->type != REDIS_REPLY_INTEGER) return Fail(UnexpectedReply("del"));
  return static_cast<std::int64_t>((*reply)->integer);
}

FlushResult Client::FlushKeysByPrefix(std::string_view prefix) const {
  FlushResult result;
  const std::string pattern = std::string(prefix) + "*";
  std::uint64_t cursor = 0;
  do {
    auto page = Scan(cursor, pattern, kFlushPageSize);
    if (!page) {
      result.status = FailWrap("failed to scan keys with prefix " + std::string(prefix), page.error());
      return result;
    }
    // A page may be empty while the walk goes on; it needs no DEL.
    if (!page->keys.empty()) {
      auto removed = Del(page->keys);
      if (!removed) {
        result.status = FailWrap("failed to delete keys", removed.error());
        return result;
      }
      // SCAN may return a key twice, but DEL counts only keys that existed, so the total counts a
      // repeated key once unless it was created again in between. The sum survives a later
      // failure.
      result.removed += *removed;
    }
    cursor = page->cursor;
  } while (cursor != 0);
  return result;
}

}  // namespace redis
