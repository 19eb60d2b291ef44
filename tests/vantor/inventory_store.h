#pragma once

// One MongoDB stand-in for the whole test binary, with the platform
// inventory's collections emptied before each test, and the test's own
// view of what is stored: every document as canonical extended JSON, so a
// comparison sees key order and BSON types ({"$numberLong": "5"}, null).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/mongodb/client.h"
#include "mongod_server.h"

namespace vantortest {

class InventoryStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override { ClearInventory(); }
  // Empties the three inventory collections (each test starts so).
  static void ClearInventory();

  static const mongodb::Client& client() { return *client_; }
  // Every document of the collection of "vantor_console", in stored order.
  static std::vector<nlohmann::ordered_json> Stored(const std::string& collection);
  // Expects the collection to hold one document, equal to `expected` key by
  // key. When `expected` names no `_id`, the stored document must begin with
  // one the store made, which the comparison then leaves out.
  static void ExpectOnlyStored(const std::string& collection, const nlohmann::ordered_json& expected);
  // Stores documents given as extended JSON, as a target could hold them already.
  static void StoreAsIs(const std::string& collection, const std::vector<std::string>& documents);

 private:
  static std::unique_ptr<testsupport::MongodServer> server_;
  static std::unique_ptr<mongodb::Client> client_;
};

// {"$oid": "<hex>"}, as canonical JSON shows an identifier.
nlohmann::ordered_json Oid(const std::string& hex);
nlohmann::ordered_json Int64(long long value);

}  // namespace vantortest
