#pragma once

// The cache wrapper: the few key operations the program needs on the
// installation's Redis server. Commands go out as argument vectors, so a key
// or pattern is always one argument, whatever bytes it holds. A client may be
// shared between threads: its calls go through the thread-safe connection
// pool (connection_pool.h).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/options/options.h"
#include "errors/error.h"

namespace redis {

class ConnectionPool;

struct ScanPage {
  std::vector<std::string> keys;
  std::uint64_t cursor = 0;  // 0 once the walk is complete
};

// How many keys a flush removed, also when it stopped part-way.
struct FlushResult {
  std::int64_t removed = 0;
  Status status;
};

class Client {
 public:
  explicit Client(std::shared_ptr<ConnectionPool> rdb) : rdb_(std::move(rdb)) {}

  // One SCAN page. `match` is left out when empty, `count` when not above 0.
  Result<ScanPage> Scan(std::uint64_t cursor, std::string_view match, std::int64_t count) const;
  // One DEL of all `keys`; the server's count of removed keys. An empty
  // list removes nothing and sends nothing.
  Result<std::int64_t> Del(const std::vector<std::string>& keys) const;
  // One PING: the server is reached, the connection authenticated and on
  // its database. Sends nothing else and changes nothing.
  Status Ping() const;
  // Removes every key that begins with `prefix`, one SCAN page at a time.
  // The prefix is a glob: '*', '?' and '[' in it act as such.
  FlushResult FlushKeysByPrefix(std::string_view prefix) const;

 private:
  std::shared_ptr<ConnectionPool> rdb_;
};

// Builds the client; no connection is made until the first command. A zero
// or empty option keeps the default: address "localhost:6379", 3 retries
// (negative: none), a pool of 10 connections per processor, 5 s to connect,
// 3 s to read or write, 4 s to wait for a pooled connection.
Client NewClient(const options::RedisOptions& options);

}  // namespace redis
