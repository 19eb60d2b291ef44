#pragma once

// What the scanning-service importer tests run against: the MongoDB stand-in
// with its command log, a client connected to it over verified TLS, and an
// object-store client that these tests never contact.
//
// Documents are read back in MongoDB canonical extended JSON, which spells
// every value's type ({"$numberLong": "5"} against {"$numberInt": "5"}, null
// against a missing key), with keys in stored order.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/awss3/client.h"
#include "common/mongodb/client.h"
#include "errors/error.h"
#include "mongod_server.h"

namespace scanningtest {

// One statement of an `update` command as the driver sent it.
struct SentUpdate {
  std::string collection;
  nlohmann::ordered_json filter;
  nlohmann::ordered_json update;
  bool upsert = false;
};

class ScanningStore {
 public:
  static Result<std::unique_ptr<ScanningStore>> Start();
  ~ScanningStore();

  const mongodb::Client& mongo() const { return *mongo_; }
  const awss3::Client& s3() const { return *s3_; }

  // Every document of the collection, in stored order.
  std::vector<nlohmann::ordered_json> Documents(const std::string& database, const std::string& collection) const;
  // Stores a document given in extended JSON, as the target might hold it before the import.
  void Insert(const std::string& database, const std::string& collection, const std::string& extended_json) const;

  // The commands the server received since the last ForgetCalls(), each as
  // "<operation> <database>.<collection>" ("update vantor_zncore.instance").
  std::vector<std::string> Calls() const;
  // The full command log lines since the last ForgetCalls().
  std::vector<nlohmann::json> CallLog() const;
  void ForgetCalls();

  // The update statements the client sent since the last ForgetCalls().
  const std::vector<SentUpdate>& SentUpdates() const { return sent_updates_; }

  // Makes the next `times` commands named `command` ("find", "insert") on
  // `database_collection` ("pmp_device.qj4_groups") answer the store's error
  // kFailedCommandMessage instead of running; EndFailures() turns that off.
  void FailCommand(const std::string& command, const std::string& database_collection, int times = 1) const;
  void EndFailures() const;

 private:
  ScanningStore() = default;

  std::unique_ptr<testsupport::MongodServer> server_;
  std::unique_ptr<mongodb::Client> mongo_;
  std::unique_ptr<awss3::Client> s3_;
  std::size_t calls_seen_ = 0;
  std::vector<SentUpdate> sent_updates_;
};

// What the server answers a command that FailCommand made fail.
inline constexpr const char* kFailedCommandMessage = "Failing command via 'failCommand' failpoint";

// The keys of a document, in order.
std::vector<std::string> KeysOf(const nlohmann::ordered_json& document);

// The document with the listed keys removed (values that differ per run, such
// as a store-assigned `_id`).
nlohmann::ordered_json Without(nlohmann::ordered_json document, const std::vector<std::string>& keys);

}  // namespace scanningtest
