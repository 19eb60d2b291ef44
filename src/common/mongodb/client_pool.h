#pragma once

// Clients with one client's settings and credentials, for work spread over
// threads: each thread takes a client of its own, with a connection of its
// own, and the pool watches the server on a thread of its own for all of them.

#include <mongoc/mongoc.h>

#include <cstddef>
#include <memory>

#include "common/mongodb/client.h"
#include "errors/error.h"

namespace mongodb {

class ClientPool {
 public:
  // A pool of at most `size` clients (at least one) like `client`: the same
  // server, TLS settings, credentials, concerns and time-outs, the stable
  // server API and the driver's newer error reporting. Nothing is sent yet;
  // a client connects on its first command. A command waits at most
  // kServerCheckTimeout for a server to send it to.
  static Result<ClientPool> Like(const Client& client, std::size_t size);

  // A client of the pool for one thread at a time, given back to the pool
  // when it is destroyed, which must happen before the pool's end. Waits
  // while `size` clients are out.
  Client Take();
  // The same with its connection made and checked by one ping, so a client
  // that cannot reach the server fails here ("ping mongo: ...") instead of at
  // its first command.
  //
  // When the pool ends, the driver ends the server sessions of all its clients
  // through the client given back last, over that client's connection and
  // without making one; a client that never connected fails that, and the
  // driver warns ("Couldn't send \"endSessions\""). A pool whose clients were
  // all taken this way ends quietly.
  Result<Client> TakeConnected();

 private:
  struct PoolFree {
    void operator()(mongoc_client_pool_t* pool) const noexcept { mongoc_client_pool_destroy(pool); }
  };
  explicit ClientPool(std::unique_ptr<mongoc_client_pool_t, PoolFree> pool) : pool_(std::move(pool)) {}

  std::unique_ptr<mongoc_client_pool_t, PoolFree> pool_;
};

}  // namespace mongodb
