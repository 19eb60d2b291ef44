// The policy repositories against the MongoDB stand-in: the policy record
// handed back is the one stored, and a configuration list goes to the store
// in one ordered insert whose refusal keeps the documents ahead of it.

#include "vx8importer/product/kiosk_common/policy_repositories.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/document/object_id.h"
#include "policy_store.h"

namespace kiosk_common {
namespace {

using kiosktest::Int64;
using kiosktest::WithoutStoreId;
using nlohmann::ordered_json;

// Exercises the repositories in two steps: a record is encoded to BSON, then the result is handed
// to Insert or InsertMany. Tests read back what the store holds through Stored, and which insert
// commands it received through InsertsSinceStart. Policies land in `policies`, the two kinds of
// configuration in `qj4_vpacks` and `policy_configurations`. Counts can start from zero because
// the fixture empties these collections before each test.
class PolicyRepositoriesTest : public kiosktest::PolicyStoreTest {};

TEST_F(PolicyRepositoriesTest, APolicyIsStoredUnderTheIdentifierMadeForIt) {
  const auto policies = NewPolicyRepository(client());
  // PolicyID differs from the identifier given to Encode below, so the stored policyId shows which
  // of the two is used. 1700000000123 does not fit in 32 bits, and the empty KioskOS must still be
  // stored as a key.
  Policy attributes{.PolicyID = "from-the-caller",
                    .PolicyName = "n",
                    .Description = "d",
                    .VpackVersion = "v",
                    .AccountID = "root",
                    .IsDefault = true,
                    .CreatedAt = 1700000000123,
                    .LastModified = -5,
                    .Type = "Group",
                    .KioskOS = ""};
  // An identifier that could not be made stores nothing.
  const Result<document::Bson> unbuilt =
      PolicyRepository::Encode(attributes, Fail("uuid: the random source could not deliver"));
  ASSERT_FALSE(unbuilt);
  // Insert takes the failed Result itself, so a caller can chain Encode and Insert without a check
  // between them and still get the first error.
  Status refused = policies.Insert(unbuilt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "uuid: the random source could not deliver");
  EXPECT_TRUE(Stored("policies").empty());

  Status created = policies.Insert(PolicyRepository::Encode(attributes, "0b7c9d2e-4f1a-4b3c-8d5e-6f7a8b9c0d1e"));
  ASSERT_TRUE(created) << created.error().message();

  const auto stored = Stored("policies");
  ASSERT_EQ(stored.size(), 1u);
  // Comparing the dumped text makes key order and the wrapped integer types count as well as the
  // values.
  EXPECT_EQ(WithoutStoreId(stored[0]).dump(), ordered_json({{"policyId", "0b7c9d2e-4f1a-4b3c-8d5e-6f7a8b9c0d1e"},
                                                            {"policyName", "n"},
                                                            {"description", "d"},
                                                            {"vpackVersion", "v"},
                                                            {"accountId", "root"},
                                                            {"isDefault", true},
                                                            {"createdAt", Int64(1700000000123)},
                                                            {"lastModified", Int64(-5)},
                                                            {"type", "Group"},
                                                            {"kioskOS", ""}})
                                                  .dump());
}

// The result of FromHex is dereferenced unchecked, so id_hex must be a valid identifier of 24 hex
// digits. Setting it here lets a test choose which document collides.
QJ4PolicyConfiguration Configuration(const char* id_hex, const char* path_id) {
  return QJ4PolicyConfiguration{.ID = *document::ObjectId::FromHex(id_hex), .OwnerID = "device-1",
                                .OwnerType = "device", .PathID = path_id};
}

TEST_F(PolicyRepositoriesTest, InsertManyKeepsTheDocumentsAheadOfARefusedOne) {
  const auto configurations = NewQJ4PolicyConfigurationsRepository(client());
  const std::vector<QJ4PolicyConfiguration> present = {Configuration("65f0a1b2c3d4e5f607182902", "present")};
  ASSERT_TRUE(configurations.InsertMany(document::EncodeAll(present)));

  // The second one takes an identifier already stored.
  const std::vector<QJ4PolicyConfiguration> list = {Configuration("65f0a1b2c3d4e5f607182901", "ahead"),
                                                    Configuration("65f0a1b2c3d4e5f607182902", "refused"),
                                                    Configuration("65f0a1b2c3d4e5f607182903", "behind")};
  // The identifier ending in 01 is new and gets stored, the one ending in 02 collides with
  // "present", and the one ending in 03 is not reached.
  Status inserted = configurations.InsertMany(document::EncodeAll(list));
  ASSERT_FALSE(inserted);
  // The store's own error, unwrapped.
  EXPECT_EQ(inserted.error().message(),
            "E11000 duplicate key error collection: pmp_device.qj4_vpacks index: _id_ dup key: "
            "{ _id: ObjectId('65f0a1b2c3d4e5f607182902') }");
  EXPECT_EQ(inserted.error().cause(), nullptr);

  std::vector<std::string> path_ids;
  // "behind" is missing although its identifier is free, which shows that the insert stops at the
  // first refusal.
  for (const auto& document : Stored("qj4_vpacks")) path_ids.push_back(document["pathID"]);
  EXPECT_EQ(path_ids, (std::vector<std::string>{"present", "ahead"}));
  // Two inserts, one per list.
  EXPECT_EQ(InsertsSinceStart(), (std::vector<std::string>{"qj4_vpacks", "qj4_vpacks"}));
}

TEST_F(PolicyRepositoriesTest, AnEmptyListSendsNothing) {
  // An empty list is a success without a command; MongoDB itself refuses an insert that has no
  // documents.
  ASSERT_TRUE(NewPolicyConfigurationsRepository(client()).InsertMany(std::vector<document::Bson>{}));
  ASSERT_TRUE(NewQJ4PolicyConfigurationsRepository(client()).InsertMany(std::vector<document::Bson>{}));
  EXPECT_TRUE(InsertsSinceStart().empty());
}

// A configuration holding keys the driver would refuse on its own (an empty
// key) goes to the store, which accepts it.
TEST_F(PolicyRepositoriesTest, TheStoreJudgesTheKeysOfAConfiguration) {
  const std::vector<QJ5PolicyConfiguration> list = {
      {.PolicyID = "p", .Config = {{"", 1}, {"a.b", {{"$c", nullptr}}}}, .AccountID = "root", .PathID = "x"}};
  Status inserted = NewPolicyConfigurationsRepository(client()).InsertMany(document::EncodeAll(list));
  ASSERT_TRUE(inserted) << inserted.error().message();
  const auto stored = Stored("policy_configurations");
  ASSERT_EQ(stored.size(), 1u);
  // Both sides become plain json, which sorts its keys, so order is not checked here. The integer
  // 1 comes back as a double.
  EXPECT_EQ(nlohmann::json(stored[0]["config"]),
            nlohmann::json({{"", {{"$numberDouble", "1.0"}}}, {"a.b", {{"$c", nullptr}}}}));
}

}  // namespace
}  // namespace kiosk_common
