/*
 * Runs each command on a connection borrowed from a bounded pool, and repeats it after a growing
 * pause when the connection was lost. Command loops over TryOnce, which acquires a connection,
 * sends on it, and then releases or discards it. The `connection_lost` flag of a Failure drives
 * both choices: whether the connection is kept and whether the command is tried again. The idle
 * list and the open count change only under the mutex, and a freed slot wakes one waiter.
 */
#include "common/redis/connection_pool.h"

#include <hiredis/hiredis.h>
#include <signal.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>
#include <utility>

namespace redis {
namespace {

// Splits whole seconds from the rest, since tv_usec must stay below one million: 1500 ms becomes 1
// s and 500000 us.
timeval ToTimeval(std::chrono::milliseconds duration) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(duration.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((duration.count() % 1000) * 1000);
  return tv;
}

// hiredis reports a read or write that hit the socket time-out as EAGAIN.
std::string DescribeConnectionError(const redisContext* context) {
  if (context->err == REDIS_ERR_IO && std::strcmp(context->errstr, std::strerror(EAGAIN)) == 0) {
    return "i/o timeout";
  }
  return context->errstr;
}

struct HostPort {
  std::string host;
  int port = 0;
};

// "host:port", "[v6-address]:port".
std::expected<HostPort, errors::Error> SplitAddress(const std::string& address) {
  auto invalid = [&] { return std::unexpected(errors::Error("redis: invalid address \"" + address + "\"")); };
  // The last colon is the separator, because an IPv6 host has colons of its own: "[::1]:6379"
  // gives "[::1]" and 6379.
  auto colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0) return invalid();
  HostPort result;
  result.host = address.substr(0, colon);
  if (result.host.front() == '[' && result.host.back() == ']') result.host = result.host.substr(1, result.host.size() - 2);
  const char* first = address.data() + colon + 1;
  const char* last = address.data() + address.size();
  auto [end, ec] = std::from_chars(first, last, result.port);
  // `end != last` refuses trailing text such as "6379x"; the empty-host test catches "[]:6379",
  // whose host is empty once the brackets are gone.
  if (ec != std::errc() || end != last || result.port < 1 || result.port > 65535 || result.host.empty()) return invalid();
  return result;
}

// A write on a connection the server has already closed must fail with
// EPIPE and be retried, not end the process. A handler someone installed
// on purpose is left alone.
void IgnoreSigpipeUnlessHandled() {
  // The signal's disposition belongs to the whole process, so it is examined once, however many
  // pools are built.
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
  });
}

}  // namespace

void ReplyDeleter::operator()(redisReply* reply) const noexcept { freeReplyObject(reply); }
void ConnectionPool::ContextDeleter::operator()(redisContext* context) const noexcept { redisFree(context); }

ConnectionPool::ConnectionPool(ConnectionSettings settings) : settings_(std::move(settings)) {
  IgnoreSigpipeUnlessHandled();
}
ConnectionPool::~ConnectionPool() = default;

Result<Reply> ConnectionPool::Command(const std::vector<std::string>& args) {
  // `max_retries` counts the repeats only: 3 allows four attempts, with pauses of 8, 16 and 32 ms
  // between them under NewClient's settings.
  for (int retry = 0;; ++retry) {
    if (retry > 0) std::this_thread::sleep_for(Backoff(retry));
    auto reply = TryOnce(args);
    if (reply) return std::move(*reply);
    if (!reply.error().connection_lost || retry >= settings_.max_retries) return Fail(reply.error().error);
  }
}

ConnectionPool::Attempt<Reply> ConnectionPool::TryOnce(const std::vector<std::string>& args) {
  auto connection = Acquire();
  if (!connection) return std::unexpected(connection.error());
  auto reply = Send(connection->get(), args);
  // After an error reply the connection is still in step with the server and can serve again;
  // after a lost one the hiredis context can't be reused.
  if (!reply && reply.error().connection_lost) {
    Discard(std::move(*connection));
  } else {
    Release(std::move(*connection));
  }
  return reply;
}

ConnectionPool::Attempt<Reply> ConnectionPool::Send(redisContext* context, const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  argv.reserve(args.size());
  lengths.reserve(args.size());
  for (const auto& arg : args) {
    argv.push_back(arg.data());
    lengths.push_back(arg.size());
  }
  Reply reply(static_cast<redisReply*>(
      redisCommandArgv(context, static_cast<int>(args.size()), argv.data(), lengths.data())));
  // No reply means the context itself failed. The server may have run the command before that, so
  // a retry can run it a second time.
  if (!reply) {
    return std::unexpected(Failure{errors::Error("redis: " + DescribeConnectionError(context)), true});
  }
  if (reply->type == REDIS_REPLY_ERROR) {
    return std::unexpected(Failure{errors::Error(std::string(reply->str, reply->len)), false});
  }
  return reply;
}

ConnectionPool::Attempt<ConnectionPool::Connection> ConnectionPool::Acquire() {
  std::unique_lock lock(mutex_);
  // The condition is tested before waiting, so a free slot costs no delay, and again after each
  // wake-up, as another caller may have taken the slot first.
  bool slot = slot_freed_.wait_for(lock, settings_.pool_timeout,
                                   [&] { return !idle_.empty() || open_ < settings_.pool_size; });
  if (!slot) return std::unexpected(Failure{errors::Error("redis: connection pool timeout"), false});
  if (!idle_.empty()) {
    Connection connection = std::move(idle_.back());
    idle_.pop_back();
    return connection;
  }
  // The slot is claimed before the lock is dropped, so that callers arriving during the slow dial
  // count it and `pool_size` holds.
  ++open_;
  lock.unlock();
  auto dialed = Dial();
  if (!dialed) {
    lock.lock();
    // Without giving the slot back, each failed dial would shrink the pool by one for good.
    --open_;
    slot_freed_.notify_one();
  }
  return dialed;
}

void ConnectionPool::Release(Connection connection) {
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(connection));
  slot_freed_.notify_one();
}

void ConnectionPool::Discard(Connection connection) {
  // Closed before the slot is given up, so a replacement can't push the open sockets above
  // `pool_size`, and outside the lock.
  connection.reset();
  std::lock_guard lock(mutex_);
  --open_;
  slot_freed_.notify_one();
}

ConnectionPool::Attempt<ConnectionPool::Connection> ConnectionPool::Dial() const {
  auto address = SplitAddress(settings_.address);
  // Not marked as lost: dialing the same malformed address again can't succeed.
  if (!address) return std::unexpected(Failure{address.error(), false});

  Connection connection(redisConnectWithTimeout(address->host.c_str(), address->port, ToTimeval(settings_.dial_timeout)));
  if (!connection) return std::unexpected(Failure{errors::Error("dial tcp " + settings_.address + ": out of memory"), true});
  // hiredis returns a context even when connecting fails, with the reason in `err`; null means it
  // could not allocate one.
  if (connection->err) {
    return std::unexpected(
        Failure{errors::Error("dial tcp " + settings_.address + ": " + DescribeConnectionError(connection.get())), true});
  }
  redisSetTimeout(connection.get(), ToTimeval(settings_.read_timeout));
  redisEnableKeepAlive(connection.get());

  // Each new connection authenticates and selects its database before it
  // serves a command, so a reconnect lands where the lost one was.
  if (!settings_.password.empty()) {
    // With no username, AUTH takes the password alone and means the default user. A username
    // without a password sends no AUTH.
    std::vector<std::string> auth{"auth"};
    if (!settings_.username.empty()) auth.push_back(settings_.username);
    auth.push_back(settings_.password);
    if (auto reply = Send(connection.get(), auth); !reply) {
      return std::unexpected(Failure{errors::Wrap("redis: auth", reply.error().error), reply.error().connection_lost});
    }
  }
  // A new connection starts in database 0, so that one needs no SELECT.
  if (settings_.db != 0) {
    if (auto reply = Send(connection.get(), {"select", std::to_string(settings_.db)}); !reply) {
      return std::unexpected(Failure{errors::Wrap("redis: select", reply.error().error), reply.error().connection_lost});
    }
  }
  return connection;
}

std::chrono::milliseconds ConnectionPool::Backoff(int retry) const {
  // Doubles from the minimum: with 8 and 512 ms, retry 1 waits 8, retry 2 waits 16, and retry 7
  // reaches 512, where it stays. `retry` must be at least 1, and capping the shift at 16 keeps it
  // within an int.
  std::chrono::milliseconds backoff = settings_.min_retry_backoff * (1 << std::min(retry - 1, 16));
  return std::min(backoff, settings_.max_retry_backoff);
}

}  // namespace redis
