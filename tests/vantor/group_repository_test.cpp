#include "vx8importer/product/vantor/group_repository.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "inventory_store.h"
#include "log_capture.h"

namespace {

using nlohmann::ordered_json;
using vantor::Group;
using vantortest::Int64;
using vantortest::Oid;

// The derived name gives these tests a suite of their own, and GoogleTest runs the inherited
// server start and stop once for the suite, not once per test.
class GroupRepositoryTest : public vantortest::InventoryStoreTest {};

TEST_F(GroupRepositoryTest, InsertLeavesOutOnlyAnAbsentIdAndAnEmptyAccount) {
  const struct {
    const char* name;
    Group group;
    ordered_json stored;  // without `_id` when the store assigns it
  } cases[] = {
      {"every field set",
       Group{.ID = document::ObjectId::FromHex("65f0a1b2c3d4e5f607182901"),
             .AccountID = "acc-1",
             .GroupID = "g-1",
             .GroupName = "Lobby",
             .IsDefault = true,
             .Description = "kiosks of the lobby",
             .ProductType = "KIOSK",
             .PolicyID = "p-1",
             .LastUpdated = 1734220800123},
       {{"_id", Oid("65f0a1b2c3d4e5f607182901")},
        {"account_id", "acc-1"},
        {"groupID", "g-1"},
        {"groupName", "Lobby"},
        {"isDefault", true},
        {"description", "kiosks of the lobby"},
        {"productType", "KIOSK"},
        {"policyID", "p-1"},
        {"lastUpdated", Int64(1734220800123)}}},
      {"only a group identifier", Group{.GroupID = "g-2", .LastUpdated = 7},
       {{"groupID", "g-2"},
        {"groupName", ""},
        {"isDefault", false},
        {"description", ""},
        {"productType", ""},
        {"policyID", ""},
        {"lastUpdated", Int64(7)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearInventory();
    ASSERT_TRUE(vantor::NewGroupRepository(client()).InsertOne(document::Encode(c.group)));
    ExpectOnlyStored("groups", c.stored);
  }
}

// Groups the target holds before the upsert: default and non-default ones of
// two accounts and two product types, and an earlier copy of the group that
// is upserted below (with a key the upsert does not write).
const std::vector<std::string> kStoredGroups = {
    R"({"_id": {"$oid": "0000000000000000000000a1"}, "account_id": "acc-1", "isDefault": true, "productType": "ZNCORE"})",
    R"({"_id": {"$oid": "0000000000000000000000a2"}, "account_id": "acc-1", "isDefault": true, "productType": "ZNICAP"})",
    R"({"_id": {"$oid": "0000000000000000000000a3"}, "account_id": "acc-2", "isDefault": true, "productType": "ZNCORE"})",
    R"({"_id": {"$oid": "0000000000000000000000a4"}, "account_id": "acc-1", "isDefault": false, "productType": "ZNCORE"})",
    R"({"_id": {"$oid": "0000000000000000000000a5"}, "account_id": "acc-1", "isDefault": true, "productType": "ZNCORE", "note": "earlier run"})",
};

// Reduces documents to their identifiers, in the order given. An `_id` object without `$oid`, such
// as a number in canonical form, becomes "?", so it shows up as a mismatch in the list instead of
// being dropped.
std::vector<std::string> Ids(const std::vector<ordered_json>& documents) {
  std::vector<std::string> ids;
  for (const auto& document : documents) ids.push_back(document["_id"].value("$oid", "?"));
  return ids;
}

// Account and product type are those of the stored groups a1, a4 and a5, so the default flag and
// the identifier alone decide what an upsert does to them. The hex string serves as both ID and
// GroupID, which lets the test derive the expected groupID from the `_id`.
Group ZnCoreGroup(const std::string& hex, bool is_default) {
  return Group{.ID = document::ObjectId::FromHex(hex),
               .AccountID = "acc-1",
               .GroupID = hex,
               .GroupName = "Core",
               .IsDefault = is_default,
               .Description = "",
               .ProductType = "ZNCORE",
               .PolicyID = "",
               .LastUpdated = 1734220800123};
}

TEST_F(GroupRepositoryTest, UpsertOfADefaultGroupRemovesOnlyTheAccountsOtherDefaultsOfItsProductType) {
  const struct {
    const char* name;
    Group group;
    std::vector<std::string> ids_after;  // stored order
  } cases[] = {
      // The stored copy a5 goes too and comes back from the upsert, last.
      {"default, stored before", ZnCoreGroup("0000000000000000000000a5", true),
       {"0000000000000000000000a2", "0000000000000000000000a3", "0000000000000000000000a4",
        "0000000000000000000000a5"}},
      {"default, new", ZnCoreGroup("0000000000000000000000b1", true),
       {"0000000000000000000000a2", "0000000000000000000000a3", "0000000000000000000000a4",
        "0000000000000000000000b1"}},
      {"not default, stored before", ZnCoreGroup("0000000000000000000000a4", false),
       {"0000000000000000000000a1", "0000000000000000000000a2", "0000000000000000000000a3",
        "0000000000000000000000a4", "0000000000000000000000a5"}},
      {"not default, new", ZnCoreGroup("0000000000000000000000b1", false),
       {"0000000000000000000000a1", "0000000000000000000000a2", "0000000000000000000000a3",
        "0000000000000000000000a4", "0000000000000000000000a5", "0000000000000000000000b1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearInventory();
    StoreAsIs("groups", kStoredGroups);
    Status upserted;
    const auto lines = testsupport::CaptureLogLines([&] {
      upserted = vantor::NewGroupRepository(client()).UpsertOne(vantor::GroupRepository::Encode(c.group));
    });
    ASSERT_TRUE(upserted) << upserted.error().message();
    EXPECT_TRUE(lines.empty());

    const auto stored = Stored("groups");
    EXPECT_EQ(Ids(stored), c.ids_after);
    // The group holds the nine keys with the given values, empty ones included.
    const std::string id = c.group.ID->Hex();
    const auto it = std::find_if(stored.begin(), stored.end(),
                                 [&](const ordered_json& d) { return d["_id"].value("$oid", "") == id; });
    ASSERT_NE(it, stored.end());
    const ordered_json written = {{"account_id", "acc-1"},
                                  {"groupID", id},
                                  {"groupName", "Core"},
                                  {"description", ""},
                                  {"isDefault", c.group.IsDefault},
                                  {"productType", "ZNCORE"},
                                  {"policyID", ""},
                                  {"lastUpdated", Int64(1734220800123)}};
    for (const auto& [key, value] : written.items()) EXPECT_EQ((*it)[key], value) << key;
    EXPECT_FALSE(it->contains("note")) << it->dump();
  }
}

// Created by the upsert: the store seeds the document from the filter
// (`_id` first) and appends the other keys of the update.
TEST_F(GroupRepositoryTest, UpsertCreatesTheGroupWithEveryKeyEvenWhenEmpty) {
  ASSERT_TRUE(vantor::NewGroupRepository(client()).UpsertOne(vantor::GroupRepository::Encode(
      Group{.ID = document::ObjectId::FromHex("0000000000000000000000c1"), .ProductType = "ZNICAP"})));

  const auto stored = Stored("groups");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].dump(), ordered_json({{"_id", Oid("0000000000000000000000c1")},
                                            {"account_id", ""},
                                            {"description", ""},
                                            {"groupID", ""},
                                            {"groupName", ""},
                                            {"isDefault", false},
                                            {"lastUpdated", Int64(0)},
                                            {"policyID", ""},
                                            {"productType", "ZNICAP"}})
                                  .dump());
}

// The group's `_id` is taken by a group of another account: the filter finds
// nothing, and the store refuses the new document.
TEST_F(GroupRepositoryTest, UpsertReturnsTheStoresRefusalWithoutLogging) {
  StoreAsIs("groups", {R"({"_id": {"$oid": "0000000000000000000000a1"}, "account_id": "acc-2"})"});
  Group group = ZnCoreGroup("0000000000000000000000a1", false);
  Status upserted;
  const auto lines =
      testsupport::CaptureLogLines([&] {
        upserted = vantor::NewGroupRepository(client()).UpsertOne(vantor::GroupRepository::Encode(group));
      });

  ASSERT_FALSE(upserted);
  EXPECT_NE(upserted.error().message().find("duplicate key"), std::string::npos) << upserted.error().message();
  EXPECT_TRUE(lines.empty());
  const auto stored = Stored("groups");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["account_id"], "acc-2");
}

}  // namespace
