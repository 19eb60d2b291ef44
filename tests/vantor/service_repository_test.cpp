/*
 * Checks how the service repository upserts a service into MongoDB: a record is encoded, upserted,
 * and the stored document read back as canonical extended JSON. One test imports the same service
 * twice into an empty collection and follows a single document through creation and rewrite. The
 * other starts from documents already present and shows that keys the import does not write
 * survive and that a service of another account is left alone.
 */
#include "vx8importer/product/vantor/service_repository.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "inventory_store.h"
#include "log_capture.h"

namespace {

using nlohmann::ordered_json;
using vantor::Service;
using vantortest::Int64;
using vantortest::Oid;

class ServiceRepositoryTest : public vantortest::InventoryStoreTest {};

// Every field set, those the upsert never writes included.
Service FirstImport() {
  // HealthStatusMessage is absent here and an empty list in the second import; the two are stored
  // differently, as null and as [].
  return Service{.ID = document::ObjectId::FromHex("65f0a1b2c3d4e5f6071829ff"),
                 .AccountID = "acc-1",
                 .ServiceID = "svc-1",
                 .ServiceName = "core-a",
                 .ServiceType = "scanner",
                 .ProductType = "ZNCORE",
                 .OS = "linux",
                 .Username = "svc-user",
                 .GroupID = "g-1",
                 .DeploymentID = "dep-1",
                 .VpackVersion = "5.2.0",
                 .HealthStatus = "healthy",
                 .Status = "online",
                 .Location = "rack 4",
                 .Version = "1.0.0",
                 .LocalIP = "10.0.0.7",
                 .LastSeen = 5,
                 .LastReport = 1734220800123,
                 .HealthStatusMessage = std::nullopt,
                 .Tags = std::vector<vantor::Tag>{{"site", "lab"}}};
}

// The same account and service identifier as the first import, so the upsert must find the earlier
// document. GroupID becomes empty to show that an empty value overwrites "g-1" and is not skipped.
Service SecondImport() {
  Service service = FirstImport();
  service.ServiceName = "core-b";
  service.GroupID = "";
  service.Status = "offline";
  service.LastSeen = 6;
  service.LastReport = 1734220900000;
  service.HealthStatusMessage = std::vector<std::string>{};
  return service;
}

TEST_F(ServiceRepositoryTest, UpsertCreatesOnceThenRewritesTheSameDocument) {
  const auto services = vantor::NewServiceRepository(client());
  Status upserted;
  const auto lines = testsupport::CaptureLogLines(
      [&] { upserted = services.UpsertOne(vantor::ServiceRepository::Encode(FirstImport())); });
  ASSERT_TRUE(upserted) << upserted.error().message();
  EXPECT_TRUE(lines.empty());

  auto stored = Stored("service");
  ASSERT_EQ(stored.size(), 1u);
  // A store-assigned `_id` (not the record's), the filter's keys, then the
  // update's other keys; nothing of `serviceType`, `username`, `location`, `tags`.
  ordered_json created = stored[0];
  const std::string id = created["_id"].value("$oid", "");
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{24}"))) << created.dump();
  // The record carries an ID of its own, so a document with exactly that `_id` would mean the
  // upsert had passed it on.
  EXPECT_NE(id, "65f0a1b2c3d4e5f6071829ff");
  // The store's identifier differs on every run, so it is taken out before the rest is compared as
  // text, key order included.
  created.erase("_id");
  EXPECT_EQ(created.dump(), ordered_json({{"account_id", "acc-1"},
                                          {"serviceID", "svc-1"},
                                          {"deploymentID", "dep-1"},
                                          {"groupID", "g-1"},
                                          {"healthStatus", "healthy"},
                                          {"healthStatusMessage", nullptr},
                                          {"lastReport", Int64(1734220800123)},
                                          {"lastSeen", Int64(5)},
                                          {"localIP", "10.0.0.7"},
                                          {"os", "linux"},
                                          {"productType", "ZNCORE"},
                                          {"serviceName", "core-a"},
                                          {"status", "online"},
                                          {"version", "1.0.0"},
                                          {"vpackVersion", "5.2.0"}})
                                .dump());

  ASSERT_TRUE(services.UpsertOne(vantor::ServiceRepository::Encode(SecondImport())));
  stored = Stored("service");
  ASSERT_EQ(stored.size(), 1u);
  // The unchanged identifier proves an update of the first document, not a delete followed by a
  // new insert.
  EXPECT_EQ(stored[0]["_id"], Oid(id));
  EXPECT_EQ(stored[0]["serviceName"], "core-b");
  EXPECT_EQ(stored[0]["groupID"], "");
  EXPECT_EQ(stored[0]["status"], "offline");
  EXPECT_EQ(stored[0]["lastSeen"], Int64(6));
  EXPECT_EQ(stored[0]["lastReport"], Int64(1734220900000));
  EXPECT_EQ(stored[0]["healthStatusMessage"], ordered_json::array());
  // The `_id` plus the 15 keys compared after the first upsert: the rewrite neither adds a key nor
  // drops one.
  EXPECT_EQ(stored[0].size(), 16u) << stored[0].dump();
}

// The target already knows the service, with keys the import does not
// carry, and a service of the same identifier under another account.
TEST_F(ServiceRepositoryTest, UpsertKeepsWhatItDoesNotWriteAndStaysInsideTheAccount) {
  // Both documents have serviceID svc-1 and differ in account, so a filter on the service
  // identifier alone could hit either. The kept values differ from those of the import, for
  // instance "scanner-v1" against "scanner", so an unwanted write would show.
  StoreAsIs("service", {
      R"({"_id": {"$oid": "0000000000000000000000d1"}, "account_id": "acc-1", "serviceID": "svc-1",
          "serviceType": "scanner-v1", "username": "kept", "location": "kept",
          "tags": [{"key": "owner", "value": "ops"}], "serviceName": "old"})",
      R"({"_id": {"$oid": "0000000000000000000000d2"}, "account_id": "acc-2", "serviceID": "svc-1",
          "serviceName": "other account"})",
  });
  ASSERT_TRUE(vantor::NewServiceRepository(client()).UpsertOne(vantor::ServiceRepository::Encode(SecondImport())));

  const auto stored = Stored("service");
  ASSERT_EQ(stored.size(), 2u);
  // The document seeded first is still first, because an update leaves it in its place.
  const ordered_json& mine = stored[0];
  EXPECT_EQ(mine["_id"], Oid("0000000000000000000000d1"));
  EXPECT_EQ(mine["serviceType"], "scanner-v1");
  EXPECT_EQ(mine["username"], "kept");
  EXPECT_EQ(mine["location"], "kept");
  EXPECT_EQ(mine["tags"], ordered_json::parse(R"([{"key": "owner", "value": "ops"}])"));
  EXPECT_EQ(mine["serviceName"], "core-b");
  EXPECT_EQ(mine["lastSeen"], Int64(6));
  // Compared whole, so not even an added key would go unnoticed in the other account's service.
  EXPECT_EQ(stored[1].dump(), ordered_json({{"_id", Oid("0000000000000000000000d2")},
                                            {"account_id", "acc-2"},
                                            {"serviceID", "svc-1"},
                                            {"serviceName", "other account"}})
                                  .dump());
}

}  // namespace
