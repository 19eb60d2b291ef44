#pragma once

// One MongoDB stand-in for a whole test binary, with the policy collections
// of `pmp_device` emptied before each test, and the test's view of what was
// written: stored documents as canonical extended JSON (key order and BSON
// types visible: {"$numberLong": "5"}, {"$numberDouble": "8080.0"}, null),
// and the writes sent during the test, from the stand-in's command log.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/mongodb/client.h"
#include "mongod_server.h"

namespace kiosktest {

class PolicyStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  static const mongodb::Client& client() { return *client_; }
  // Every document of the collection of `pmp_device`, in stored order.
  static std::vector<nlohmann::ordered_json> Stored(const std::string& collection);
  // The inserts sent since the test began, as "<collection>" each, in order.
  std::vector<std::string> InsertsSinceStart() const;

 private:
  static std::unique_ptr<testsupport::MongodServer> server_;
  static std::unique_ptr<mongodb::Client> client_;
  std::size_t log_lines_at_start_ = 0;
};

// Connects a client to `server` as the program does.
std::unique_ptr<mongodb::Client> Connect(const testsupport::MongodServer& server);

// The document without its `_id`, after checking that it begins with one the
// store made (an ObjectId).
nlohmann::ordered_json WithoutStoreId(nlohmann::ordered_json document);

// The keys of a document, in stored order.
std::vector<std::string> KeysOf(const nlohmann::ordered_json& document);

nlohmann::ordered_json Int64(long long value);
nlohmann::ordered_json Double(const std::string& canonical);

}  // namespace kiosktest
