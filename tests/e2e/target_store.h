#pragma once

// Reads what an import left in the installation's MongoDB and Redis, the way
// the importer reaches them (TLS with the stack's CA, user "admin"), and
// changes single documents behind its back.
// Documents come back as canonical Extended JSON, so a test sees the exact
// BSON types: {"$numberInt": "1"} is a 32-bit integer, {"$numberLong": ...}
// a 64-bit one.

#include <mongoc/mongoc.h>

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"

namespace e2e {

class TargetStore {
 public:
  static Result<std::unique_ptr<TargetStore>> Connect(const std::string& password, const std::string& ca_file);
  ~TargetStore();
  TargetStore(const TargetStore&) = delete;
  TargetStore& operator=(const TargetStore&) = delete;

  // The first document matching `filter` (relaxed Extended JSON), or none.
  Result<std::optional<nlohmann::json>> FindOne(const std::string& database, const std::string& collection,
                                                const nlohmann::json& filter);
  // Every document of every collection of `database`, by collection name,
  // each collection's documents in the store's order; an absent database
  // gives none.
  Result<std::map<std::string, std::vector<nlohmann::json>>> Database(const std::string& database);
  Result<std::int64_t> Count(const std::string& database, const std::string& collection,
                             const nlohmann::json& filter = nlohmann::json::object());

  // Changes made behind an import's back, as another service or a manual
  // fix would: `update` applied to the first document `filter` matches, or
  // that document deleted. Fails when nothing matches.
  Status UpdateOne(const std::string& database, const std::string& collection, const nlohmann::json& filter,
                   const nlohmann::json& update);
  Status DeleteOne(const std::string& database, const std::string& collection, const nlohmann::json& filter);

 private:
  explicit TargetStore(mongoc_client_t* client) : client_(client) {}
  mongoc_client_t* client_;
};

// Every key of the installation's Redis (port 30000), sorted.
Result<std::vector<std::string>> RedisKeys();

// Canonical Extended JSON of the two integer widths.
nlohmann::json Int32(std::int32_t value);
nlohmann::json Int64(std::int64_t value);

}  // namespace e2e
