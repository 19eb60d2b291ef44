#pragma once

// The document store of a settings test: the MongoDB stand-in on a free port
// with its command log, and the client the importer uses, connected to it the
// way the importer connects (TLS verified against the stand-in's CA).
// Documents are seeded and read back as canonical Extended JSON, which spells
// out every value's type ({"$numberInt": "5"}, {"$date": ...}) and keeps the
// stored key order.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/mongodb/client.h"
#include "errors/error.h"
#include "mongod_server.h"

namespace settingstest {

class SettingsStore {
 public:
  static Result<std::unique_ptr<SettingsStore>> Start();

  const mongodb::Client& client() const { return client_; }

  // Inserts one document (Extended JSON) into a collection of "qel".
  void Insert(std::string_view collection, std::string_view json) const;
  // Removes a collection of "qel" with all its documents.
  void Drop(std::string_view collection) const;
  // Every document of a collection of "qel" in stored order, as canonical Extended JSON.
  std::vector<std::string> All(std::string_view collection) const;
  // The operations the server received on a collection of "qel" ("find", "update", ...).
  std::vector<std::string> Operations(std::string_view collection) const;

 private:
  SettingsStore(std::unique_ptr<testsupport::MongodServer> server, mongodb::Client client)
      : server_(std::move(server)), client_(std::move(client)) {}
  std::unique_ptr<testsupport::MongodServer> server_;
  mongodb::Client client_;
};

// Any Extended JSON document (canonical or relaxed) in the canonical form
// All() returns, so expected documents can be written by hand.
std::string Canonical(std::string_view json);

}  // namespace settingstest
