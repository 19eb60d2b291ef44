/*
 * Starts one server and one client per test suite, then gives each test empty policy collections
 * and two ways to look at what it wrote. Stored reads the documents themselves, while
 * InsertsSinceStart reads the server's command log from the position that SetUp recorded. The
 * server and client are static and shared by the tests of a suite, so the emptying in SetUp is
 * what keeps the tests apart. A failed start leaves the client null, and SetUp then stops each
 * test before it can use it.
 */
#include "policy_store.h"

#include <cstdlib>
#include <regex>

#include "common/document/bson.h"
#include "common/mongodb/handles.h"
#include "vx8importer/product/kiosk_common/policy.h"

namespace kiosktest {

std::unique_ptr<testsupport::MongodServer> PolicyStoreTest::server_;
std::unique_ptr<mongodb::Client> PolicyStoreTest::client_;

// The CA file reaches the client through a process-wide environment variable, which must therefore
// be set before NewClient runs. A failed connection is recorded as a test failure and returned as
// null, so callers have to check.
std::unique_ptr<mongodb::Client> Connect(const testsupport::MongodServer& server) {
  setenv(mongodb::kTlsCaFileVariable, server.ca_file().c_str(), 1);
  auto client = mongodb::NewClient(server.host_port(), server.user(), server.password(), "admin", "majority");
  EXPECT_TRUE(client) << client.error().message() << "\n" << server.Log();
  if (!client) return nullptr;
  return std::make_unique<mongodb::Client>(std::move(*client));
}

void PolicyStoreTest::SetUpTestSuite() {
  auto server = testsupport::MongodServer::Start({.command_log = true});
  ASSERT_TRUE(server) << server.error().message();
  server_ = std::move(*server);
  client_ = Connect(*server_);
}

void PolicyStoreTest::TearDownTestSuite() {
  // The client goes first, while the server it is connected to still runs.
  client_.reset();
  server_.reset();
}

void PolicyStoreTest::SetUp() {
  ASSERT_TRUE(client_) << "no MongoDB stand-in";
  for (const char* name : {kiosk_common::kPoliciesCollection, kiosk_common::kPolicyConfigurationsCollection,
                           kiosk_common::kQJ4PolicyConfigurationsCollection}) {
    mongodb::CollectionHandle coll = client_->Collection(kiosk_common::kPolicyDatabase, name);
    mongodb::BsonHandle everything(bson_new());
    bson_error_t error;
    ASSERT_TRUE(mongoc_collection_delete_many(coll.get(), everything.get(), nullptr, nullptr, &error))
        << error.message;
  }
  // Taken after the deletes, so that the log position marks the start of the test's own commands.
  log_lines_at_start_ = server_->CommandLog().size();
}

std::vector<nlohmann::ordered_json> PolicyStoreTest::Stored(const std::string& collection) {
  mongodb::CollectionHandle coll = client_->Collection(kiosk_common::kPolicyDatabase, collection);
  mongodb::BsonHandle everything(bson_new());
  mongodb::CursorHandle cursor(mongoc_collection_find_with_opts(coll.get(), everything.get(), nullptr, nullptr));
  std::vector<nlohmann::ordered_json> documents;
  const bson_t* found = nullptr;
  while (mongoc_cursor_next(cursor.get(), &found)) {
    // The cursor owns `found` and may reuse it on the next step, so each document is copied out
    // through its JSON text at once.
    documents.push_back(nlohmann::ordered_json::parse(document::ToCanonicalJson(*found)));
  }
  bson_error_t error;
  // The loop ends the same way on an error as at the end of the data. Without this check a broken
  // read would pass for a short collection.
  EXPECT_FALSE(mongoc_cursor_error(cursor.get(), &error)) << error.message;
  return documents;
}

std::vector<std::string> PolicyStoreTest::InsertsSinceStart() const {
  const std::vector<std::string> lines = server_->CommandLog();
  std::vector<std::string> inserts;
  for (std::size_t i = log_lines_at_start_; i < lines.size(); ++i) {
    const auto line = nlohmann::json::parse(lines[i]);
    // Lookups and deletes are logged too and are passed over; an entry without an operation counts
    // as no insert.
    if (line.value("operation", "") != "insert") continue;
    EXPECT_EQ(line.value("database", ""), kiosk_common::kPolicyDatabase) << lines[i];
    inserts.push_back(line.value("collection", ""));
  }
  return inserts;
}

nlohmann::ordered_json WithoutStoreId(nlohmann::ordered_json document) {
  // ordered_json keeps stored order, so begin() is the first key of the document as stored.
  EXPECT_EQ(document.begin().key(), "_id") << document.dump();
  EXPECT_TRUE(std::regex_match(document["_id"].value("$oid", ""), std::regex("[0-9a-f]{24}"))) << document.dump();
  document.erase("_id");
  return document;
}

std::vector<std::string> KeysOf(const nlohmann::ordered_json& document) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : document.items()) keys.push_back(key);
  return keys;
}

// Canonical extended JSON writes the number as text: Int64(5) gives {"$numberLong": "5"}.
nlohmann::ordered_json Int64(long long value) { return {{"$numberLong", std::to_string(value)}}; }

nlohmann::ordered_json Double(const std::string& canonical) { return {{"$numberDouble", canonical}}; }

}  // namespace kiosktest
