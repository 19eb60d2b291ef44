#include "common/mongodb/client_pool.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace mongodb {

Result<ClientPool> ClientPool::Like(const Client& client, std::size_t size) {
  if (!client.get()) return Fail(errors::Error("client pool: no client to copy"));
  UriHandle uri(mongoc_uri_copy(mongoc_client_get_uri(client.get())));
  // A single-threaded client tries once to select a server and fails at
  // once when there is none; a pooled client would wait its full 30 seconds
  // for the pool's monitor to find one. A few seconds keep a record whose
  // server has gone failing about as soon as it does in sequence.
  mongoc_uri_set_option_as_int32(uri.get(), MONGOC_URI_SERVERSELECTIONTIMEOUTMS,
                                 static_cast<std::int32_t>(kServerCheckTimeout.count()));
  bson_error_t error;
  std::unique_ptr<mongoc_client_pool_t, PoolFree> pool(mongoc_client_pool_new_with_error(uri.get(), &error));
  // The driver's message names a setting, never the credentials.
  if (!pool) return Fail(errors::Error(std::string("client pool: ") + error.message));
  mongoc_client_pool_set_error_api(pool.get(), MONGOC_ERROR_API_VERSION_2);
  ServerApiHandle api(mongoc_server_api_new(MONGOC_SERVER_API_V1));
  if (!mongoc_client_pool_set_server_api(pool.get(), api.get(), &error)) {
    return Fail(errors::Error(std::string("client pool: ") + error.message));
  }
  const auto max_size = static_cast<std::uint32_t>(
      std::clamp<std::size_t>(size, 1, std::numeric_limits<std::uint32_t>::max()));
  mongoc_client_pool_max_size(pool.get(), max_size);
  return ClientPool(std::move(pool));
}

Client ClientPool::Take() { return Client(mongoc_client_pool_pop(pool_.get()), pool_.get()); }

Result<Client> ClientPool::TakeConnected() {
  Client client = Take();
  if (auto pinged = Ping(client); !pinged) return Fail(pinged.error());
  return client;
}

}  // namespace mongodb
