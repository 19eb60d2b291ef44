/*
 * Starts a MongoDB server and a client for a test suite and gives the tests direct access to the
 * stored documents, past the repositories under test. The static server and client are shared by
 * the suite's tests, so isolation rests on emptying the collections before each one. Seeding and
 * reading both go through extended JSON, which keeps BSON types and key order visible to
 * comparisons.
 */
#include "inventory_store.h"

#include <cstdlib>
#include <regex>

#include "common/document/bson.h"
#include "common/mongodb/handles.h"
#include "vx8importer/product/vantor/inventory_collections.h"

namespace vantortest {

std::unique_ptr<testsupport::MongodServer> InventoryStoreTest::server_;
std::unique_ptr<mongodb::Client> InventoryStoreTest::client_;

void InventoryStoreTest::SetUpTestSuite() {
  auto server = testsupport::MongodServer::Start();
  ASSERT_TRUE(server) << server.error().message();
  server_ = std::move(*server);
  // Has to be set before NewClient, which takes no argument for the CA file of the server; the 1
  // replaces a value already in the environment.
  setenv(mongodb::kTlsCaFileVariable, server_->ca_file().c_str(), 1);
  auto client = mongodb::NewClient(server_->host_port(), server_->user(), server_->password(), "admin", "majority");
  ASSERT_TRUE(client) << client.error().message() << "\n" << server_->Log();
  client_ = std::make_unique<mongodb::Client>(std::move(*client));
}

void InventoryStoreTest::TearDownTestSuite() {
  // The client goes first, while the server it is connected to still runs.
  client_.reset();
  server_.reset();
}

void InventoryStoreTest::ClearInventory() {
  ASSERT_TRUE(client_) << "no MongoDB stand-in";
  for (const char* name : {vantor::kDevicesCollection, vantor::kGroupsCollection, vantor::kServiceCollection}) {
    mongodb::CollectionHandle coll = client_->Collection(vantor::kConsoleDatabase, name);
    mongodb::BsonHandle everything(bson_new());
    bson_error_t error;
    ASSERT_TRUE(mongoc_collection_delete_many(coll.get(), everything.get(), nullptr, nullptr, &error))
        << error.message;
  }
}

std::vector<nlohmann::ordered_json> InventoryStoreTest::Stored(const std::string& collection) {
  mongodb::CollectionHandle coll = client_->Collection(vantor::kConsoleDatabase, collection);
  mongodb::BsonHandle everything(bson_new());
  mongodb::CursorHandle cursor(mongoc_collection_find_with_opts(coll.get(), everything.get(), nullptr, nullptr));
  std::vector<nlohmann::ordered_json> documents;
  const bson_t* found = nullptr;
  // The cursor owns the document it hands out and may reuse it on the next step, so each one is
  // turned into JSON at once.
  while (mongoc_cursor_next(cursor.get(), &found)) {
    documents.push_back(nlohmann::ordered_json::parse(document::ToCanonicalJson(*found)));
  }
  bson_error_t error;
  // The loop ends the same way after the last document and after a failure; only this call tells a
  // short result from a complete one.
  EXPECT_FALSE(mongoc_cursor_error(cursor.get(), &error)) << error.message;
  return documents;
}

void InventoryStoreTest::ExpectOnlyStored(const std::string& collection, const nlohmann::ordered_json& expected) {
  const auto stored = Stored(collection);
  ASSERT_EQ(stored.size(), 1u);
  nlohmann::ordered_json document = stored[0];
  if (!expected.contains("_id")) {
    // The store's identifier comes first, as for every insert.
    ASSERT_EQ(document.begin().key(), "_id") << document.dump();
    EXPECT_TRUE(std::regex_match(document["_id"].value("$oid", ""), std::regex("[0-9a-f]{24}"))) << document.dump();
    document.erase("_id");
  }
  // Compared as text, so a different key order or a 32-bit number in place of a 64-bit one fails.
  EXPECT_EQ(document.dump(), expected.dump());
}

void InventoryStoreTest::StoreAsIs(const std::string& collection, const std::vector<std::string>& documents) {
  mongodb::CollectionHandle coll = client_->Collection(vantor::kConsoleDatabase, collection);
  for (const std::string& json : documents) {
    auto doc = document::FromExtendedJson(json);
    ASSERT_TRUE(doc) << doc.error().message();
    bson_error_t error;
    ASSERT_TRUE(mongoc_collection_insert_one(coll.get(), doc->get(), nullptr, nullptr, &error)) << error.message;
  }
}

nlohmann::ordered_json Oid(const std::string& hex) { return {{"$oid", hex}}; }

nlohmann::ordered_json Int64(long long value) { return {{"$numberLong", std::to_string(value)}}; }

}  // namespace vantortest
