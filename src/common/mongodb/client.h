#pragma once

// The connected MongoDB client that every repository uses directly. It is
// set up once per run: TLS with certificate verification, the stable server
// API version 1, SCRAM credentials, read concern from the options, write
// concern "majority", no retried writes and 60-second operation limits.
//
// A mongoc_client_t serves one thread at a time. The program drives its
// stores from the main thread, except the inventory's workers, which each
// take a client of their own from a ClientPool (client_pool.h).

#include <mongoc/mongoc.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "common/mongodb/handles.h"
#include "errors/error.h"

namespace mongodb {

// The environment variable that names a CA bundle to trust instead of the
// system's roots (the installation's own certificate authority).
inline constexpr const char* kTlsCaFileVariable = "MONGOD_TLS_CA_FILE";

class Client {
 public:
  // A client on an empty handle is an absent client: it has no connection
  // and gives no collections.
  explicit Client(ClientHandle handle) : handle_(handle.release(), Release{}) {}

  mongoc_client_t* get() const { return handle_.get(); }
  // A collection handle that inherits the client's read and write concerns;
  // none (a null handle) from an absent client, so a repository built on it
  // holds no collection and must not be used.
  CollectionHandle Collection(const std::string& database, const std::string& collection) const;

 private:
  friend class ClientPool;
  // Gives the client back where it came from: to its pool, or to the driver.
  struct Release {
    mongoc_client_pool_t* pool = nullptr;
    void operator()(mongoc_client_t* client) const noexcept;
  };
  Client(mongoc_client_t* pooled, mongoc_client_pool_t* pool) : handle_(pooled, Release{pool}) {}

  std::unique_ptr<mongoc_client_t, Release> handle_;
};

// Connects to `host` ("host:port"), authenticates as `user` against
// `auth_database` and pings the server. Failures read "connect mongo: ..."
// (settings the driver refuses) or "ping mongo: ..." (unreachable server,
// TLS or authentication failure). The password never appears in either.
Result<Client> NewClient(std::string_view host, std::string_view user, std::string_view password,
                         std::string_view auth_database, std::string_view read_concern_level);

// One ping over the client's own connection, made first when the client has
// none. Fails as "ping mongo: ...".
Status Ping(const Client& client);

// How long the server check below waits for the server, at each of selecting
// it, connecting and reading the answer.
inline constexpr std::chrono::milliseconds kServerCheckTimeout{5'000};

// Asks the server of `client` once whether it answers: one ping over a fresh
// connection with the client's own settings and credentials, giving up after
// kServerCheckTimeout. A fresh connection, because the client itself keeps a
// server that just failed in cool-down and would report it gone without
// asking. Fails as "ping mongo: ..." (ErrUnreachable down the chain when
// nothing answered).
Status CheckServer(const Client& client);

// The driver keeps its statistics counters in a shared memory segment named
// after the process ("/dev/shm/mongoc-<pid>"), made when the library is
// loaded and removed by its exit handler. A process that ends by _exit skips
// that handler: it calls this first, or the segment stays behind, and a later
// process that happens to get the same pid warns on standard error, in the
// driver's own format, that it cannot make its segment.
void RemoveDriverCounters();

// The counters segment of a process: where it lies, and its name for
// shm_unlink.
inline constexpr std::string_view kDriverCountersFolder = "/dev/shm";
inline constexpr std::string_view kDriverCountersPrefix = "mongoc-";

}  // namespace mongodb
