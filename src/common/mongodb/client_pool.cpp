#include "common/mongodb/client_pool.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace mongodb {

Result<ClientPool> ClientPool::Like(const Client& client, std::size_t size) {
  if (!client.get()) return Fail(errors::Error("client pool: no client to copy"));
  bson_error_t error;
  std::unique_ptr<mongoc_client_pool_t, PoolFree> pool(
      mongoc_client_pool_new_with_error(mongoc_client_get_uri(client.get()), &error));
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

}  // namespace mongodb
