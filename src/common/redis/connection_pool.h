#pragma once

// The Redis client underneath the cache wrapper: a small pool of hiredis
// connections that are opened on first use, authenticated and switched to
// the configured database, and replaced when one is lost. A command that
// fails because its connection broke is sent again on a fresh connection,
// up to the retry limit; a reply the server sends as an error is never
// retried.
//
// Thread-safe: Command may be called from several threads at once. Each call
// has a connection of its own for the whole exchange; when all `pool_size`
// are busy, it waits up to `pool_timeout` for one to come back, then fails
// with "redis: connection pool timeout". The idle list is guarded by a mutex
// that is never held while talking to the server.

#include <chrono>
#include <condition_variable>
#include <expected>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

struct redisContext;
struct redisReply;

namespace redis {

struct ConnectionSettings {
  std::string address;  // host:port, IPv6 hosts in brackets
  std::string username;
  std::string password;
  int db = 0;
  int max_retries = 0;  // attempts after the first one; 0 means none
  std::size_t pool_size = 1;
  std::chrono::milliseconds pool_timeout{0};
  std::chrono::milliseconds dial_timeout{0};
  std::chrono::milliseconds read_timeout{0};  // also the write time-out
  std::chrono::milliseconds min_retry_backoff{0};
  std::chrono::milliseconds max_retry_backoff{0};
};

struct ReplyDeleter {
  void operator()(redisReply* reply) const noexcept;
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

class ConnectionPool {
 public:
  explicit ConnectionPool(ConnectionSettings settings);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Sends one command, each argument as it is (binary-safe, never parsed),
  // and returns its reply. A server error reply comes back as an error.
  Result<Reply> Command(const std::vector<std::string>& args);

 private:
  struct ContextDeleter {
    void operator()(redisContext* context) const noexcept;
  };
  using Connection = std::unique_ptr<redisContext, ContextDeleter>;

  // Why an attempt failed: the connection was lost or never made (worth
  // another attempt on a fresh one), or the server or the pool said no.
  struct Failure {
    errors::Error error;
    bool connection_lost;
  };
  template <typename T>
  using Attempt = std::expected<T, Failure>;

  Attempt<Reply> TryOnce(const std::vector<std::string>& args);
  Attempt<Connection> Acquire();
  void Release(Connection connection);
  void Discard(Connection connection);
  Attempt<Connection> Dial() const;
  static Attempt<Reply> Send(redisContext* context, const std::vector<std::string>& args);
  std::chrono::milliseconds Backoff(int retry) const;

  const ConnectionSettings settings_;
  std::mutex mutex_;
  std::condition_variable slot_freed_;
  std::vector<Connection> idle_;
  std::size_t open_ = 0;  // idle plus in use
};

}  // namespace redis
