// The ICAP service importer against the MongoDB stand-in: where it differs
// from the Core service importer (tests/zncore) in what it stores and calls.

#include "vx8importer/product/znicap/importer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "importer_fixture.h"
#include "sample_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using nlohmann::ordered_json;
using scanningtest::InventoryRecord;
using scanningtest::KeysOf;
using scanningtest::Without;

// Throws on malformed text, so a slip in an expected value fails the test instead of comparing as
// something else. ordered_json keeps the members in the order written, which the dump comparisons
// below depend on.
ordered_json Json(const std::string& text) { return ordered_json::parse(text); }

// Hands the shared fixture a factory for the ICAP importer, so these tests run the same helpers
// and sample records as other importers built on it. The "root-account" given here is the
// accountId expected in the stored documents.
class IcapImporterTest : public scanningtest::ImporterFixture {
 protected:
  IcapImporterTest()
      : ImporterFixture([](const mongodb::Client& mongo, const awss3::Client& s3) {
          return znicap::NewICAPImport("root-account", mongo, s3);
        }) {}

  // Reads the ICAP database alone. The service and groups entries are in vantor_console, so the
  // tests read those through store_ directly.
  std::vector<ordered_json> Icap(const std::string& collection) const {
    return store_->Documents("vantor_znicap", collection);
  }
};

TEST_F(IcapImporterTest, AnInstanceWithSettingsGetsAPolicyOfItsOwn) {
  ASSERT_TRUE(ImportInstance(scanningtest::kInstanceWithLicense));
  EXPECT_THAT(scanningtest::LinesAt(log_, "warn"), IsEmpty());
  // The order matters: the instance is written and read back before its policy and license. The
  // license is then read back and the instance updated again, after which licenseId has to equal
  // the license's _id. The console's service entry comes last.
  EXPECT_THAT(store_->Calls(),
              ElementsAre("update vantor_znicap.instance", "find vantor_znicap.instance",
                          "update vantor_znicap.policy", "update vantor_znicap.license",
                          "find vantor_znicap.license", "update vantor_znicap.instance",
                          "find vantor_znicap.instance", "update vantor_console.service"));

  const auto& sent = store_->SentUpdates();
  // Five of the eight calls are updates (instance, policy, license, instance, service) and finds
  // are not recorded here, so sent[1] is the policy.
  ASSERT_THAT(sent, SizeIs(5));
  // Compares the keys in order and in full, so an added field fails here too. "settings" is in the
  // list although its value is null, while "hardwareInfo" is not sent at all.
  EXPECT_EQ(KeysOf(sent[0].update["$set"]),
            (std::vector<std::string>{"_id", "accountId", "deploymentId", "groupId", "licenseId", "policyId",
                                      "enrolledAt", "lastSeen", "lastSyncSettings", "lastReported", "name", "url",
                                      "version", "vpackVersion", "policyVpackVersion", "platform", "remoteIp",
                                      "status", "healthStatus", "settings", "statusMessages", "vpackEnabled",
                                      "vpackReceived", "inheritFromPolicy"}));
  // The policy is looked up by the instance's own _id alone. With upsert, the first import creates
  // it and a later one updates the same document.
  EXPECT_EQ(sent[1].filter, Json(R"({"_id": {"$oid": "5f1a2b3c4d5e6f7a8b9c0d1e"}})"));
  EXPECT_TRUE(sent[1].upsert);
  EXPECT_EQ(KeysOf(sent[1].update["$set"]), (std::vector<std::string>{"_id", "accountId", "settings"}));

  const std::vector<ordered_json> instances = Icap("instance");
  ASSERT_THAT(instances, SizeIs(1));
  EXPECT_EQ(instances[0]["policyId"], Json(R"({"$oid": "5f1a2b3c4d5e6f7a8b9c0d1e"})"));
  // The key is stored with a null value rather than left out; the settings themselves are in the
  // policy document.
  EXPECT_EQ(instances[0]["settings"], nullptr);
  EXPECT_EQ(instances[0]["licenseId"], Icap("license").at(0)["_id"]);
  EXPECT_FALSE(instances[0].contains("hardwareInfo"));

  const std::vector<ordered_json> policies = Icap("policy");
  ASSERT_THAT(policies, SizeIs(1));
  // Comparing dumped text makes the member order count and lets a mismatch show up line by line.
  EXPECT_EQ(policies[0].dump(2), Json(R"({
    "_id": {"$oid": "5f1a2b3c4d5e6f7a8b9c0d1e"},
    "accountId": "root-account",
    "settings": [
      {"path": "engines/av.json", "data": "eyJvbiI6dHJ1ZX0=", "sha256": "9f2a"},
      {"path": "scan/limits.json", "data": "e30=", "sha256": "44136f"}
    ]})").dump(2));

  const std::vector<ordered_json> services = store_->Documents("vantor_console", "service");
  ASSERT_THAT(services, SizeIs(1));
  EXPECT_EQ(services[0]["productType"], "ZNICAP");
  // An ICAP import must leave the Core service's database untouched.
  EXPECT_THAT(store_->Documents("vantor_zncore", "instance"), IsEmpty());
}

TEST_F(IcapImporterTest, AnInstanceWithoutSettingsStillPointsToItsOwnPolicyButWritesNone) {
  ASSERT_TRUE(ImportInstance(scanningtest::kInstanceWithoutLicense));
  // Three calls instead of eight: without settings there is no policy update, and without a
  // license there are no license calls and no second instance update.
  EXPECT_THAT(store_->Calls(), ElementsAre("update vantor_znicap.instance", "find vantor_znicap.instance",
                                           "update vantor_console.service"));
  EXPECT_THAT(Icap("policy"), IsEmpty());
  // policyId is set from the instance's _id whether or not a policy was written, so its presence
  // does not prove that a policy document exists.
  EXPECT_EQ(Icap("instance").at(0)["policyId"], Json(R"({"$oid": "5f1a2b3c4d5e6f7a8b9c0d2f"})"));
}

TEST_F(IcapImporterTest, AFailedInstancePolicyIsWarnedAndTheInstanceStillImported) {
  // Settings too large for one document: the policy cannot be written, while
  // the instance document, which carries no settings, can.
  nlohmann::json record = InventoryRecord(scanningtest::kInstanceWithLicense);
  // 17 * 1024 * 1024 is 17,825,792 bytes, above MongoDB's document limit of 16,777,216 bytes, so
  // this one setting is enough to make the policy write fail.
  record["settings"][0]["data"] = std::string(17 * 1024 * 1024, 'x');
  ASSERT_TRUE(ImportInstance(record.dump()));

  const std::vector<std::string> warnings = scanningtest::LinesAt(log_, "warn", {"error"});
  ASSERT_THAT(warnings, SizeIs(1));
  EXPECT_THAT(warnings[0], ::testing::StartsWith("Failed to upsert ZNICAP instance policy error="));
  // Only the policy is lost. The license and the console's service entry come after it in the
  // import and must still be written.
  EXPECT_THAT(Icap("policy"), IsEmpty());
  EXPECT_THAT(Icap("instance"), SizeIs(1));
  EXPECT_THAT(Icap("license"), SizeIs(1));
  EXPECT_THAT(store_->Documents("vantor_console", "service"), SizeIs(1));
}

TEST_F(IcapImporterTest, AGroupPolicyNamesItsSourceAndHasNoDefaultFlag) {
  ASSERT_TRUE(ImportGroup(scanningtest::kGroupWithSettings));
  const auto& sent = store_->SentUpdates();
  // The policy is sent first. The other two updates are the group, which refers to that policy,
  // and the console's groups entry.
  ASSERT_THAT(sent, SizeIs(3));
  EXPECT_EQ(KeysOf(sent[0].update["$set"]),
            (std::vector<std::string>{"_id", "name", "description", "accountId", "vpackVersion", "platform",
                                      "fromInstanceGroupName", "fromInstanceId", "lastUpdated", "createdAt",
                                      "groupIds", "settings"}));

  const std::vector<ordered_json> policies = Icap("policy");
  ASSERT_THAT(policies, SizeIs(1));
  // Stored fields come back in name order, not in the order sent: "description" is third in the
  // $set above and fourth here. The group's id appears three times, as _id and fromInstanceId in
  // object id form and in groupIds as an upper-case string.
  EXPECT_EQ(policies[0].dump(2), Json(R"({
    "_id": {"$oid": "64ab00000000000000000001"},
    "accountId": "root-account",
    "createdAt": {"$numberLong": "1700001000000"},
    "description": "This policy is imported from Branch offices group",
    "fromInstanceGroupName": "Branch offices",
    "fromInstanceId": {"$oid": "64ab00000000000000000001"},
    "groupIds": ["64AB00000000000000000001"],
    "lastUpdated": {"$numberLong": "1700001000000"},
    "name": "Policy imported from Branch offices",
    "platform": "linux",
    "settings": [
      {"path": "engines/av.json", "data": "eyJvbiI6ZmFsc2V9", "sha256": "77aa"},
      {"path": "scan/limits.json", "data": "e30=", "sha256": "44136f"}
    ],
    "vpackVersion": "2024.1.7"})").dump(2));

  // The policy takes over the group's id, so the group refers to it by the same value as its own
  // _id.
  EXPECT_EQ(Icap("group").at(0)["policyId"], Json(R"({"$oid": "64ab00000000000000000001"})"));
  const std::vector<ordered_json> platform_groups = store_->Documents("vantor_console", "groups");
  ASSERT_THAT(platform_groups, SizeIs(1));
  EXPECT_EQ(platform_groups[0]["productType"], "ZNICAP");
}

TEST_F(IcapImporterTest, ImportingTwiceKeepsOneInstancePolicyWithTheSecondSettings) {
  ASSERT_TRUE(ImportInstance(scanningtest::kInstanceWithLicense));
  nlohmann::json record = InventoryRecord(scanningtest::kInstanceWithLicense);
  // An explicit array around one object of three pairs, so the second import carries one setting
  // where the first had two.
  record["settings"] = nlohmann::json::array({{{"path", "only.json"}, {"data", "e30="}, {"sha256", "00"}}});
  ASSERT_TRUE(ImportInstance(record.dump()));

  const std::vector<ordered_json> policies = Icap("policy");
  ASSERT_THAT(policies, SizeIs(1));
  // The new array replaces the old one whole: both earlier paths are gone, not merged with
  // "only.json".
  EXPECT_EQ(policies[0]["settings"], Json(R"([{"path": "only.json", "data": "e30=", "sha256": "00"}])"));
  EXPECT_THAT(Icap("instance"), SizeIs(1));
  EXPECT_THAT(Icap("license"), SizeIs(1));
}

TEST_F(IcapImporterTest, AReimportKeepsTheHardwareFiguresTheInstanceReported) {
  // The seed has the _id of the sample record, so the import updates this document instead of
  // adding another.
  store_->Insert("vantor_znicap", "instance",
                 R"({"_id": {"$oid": "5f1a2b3c4d5e6f7a8b9c0d1e"}, "accountId": "root-account",
                     "deploymentId": "DEP-EAST-1", "name": "before the import",
                     "hardwareInfo": {"diskUsageMb": {"$numberLong": "512"}, "diskTotalSpaceMb": 4096,
                                      "scanQueue": 3, "totalScanQueue": 40}})");
  ASSERT_TRUE(ImportInstance(scanningtest::kInstanceWithLicense));
  EXPECT_THAT(scanningtest::LinesAt(log_, "warn"), IsEmpty());
  const std::vector<ordered_json> instances = Icap("instance");
  ASSERT_THAT(instances, SizeIs(1));
  // The changed name proves that the update reached the seeded document; without this check, an
  // import that wrote nothing would also keep hardwareInfo.
  EXPECT_EQ(instances[0]["name"], "core-east");
  // hardwareInfo survives because the update's $set does not mention it. The values are the seeded
  // ones in canonical extended JSON, where the plain 4096 reads {"$numberInt": "4096"}.
  EXPECT_EQ(instances[0]["hardwareInfo"], Json(R"({"diskUsageMb": {"$numberLong": "512"},
      "diskTotalSpaceMb": {"$numberInt": "4096"}, "scanQueue": {"$numberInt": "3"},
      "totalScanQueue": {"$numberInt": "40"}})"));
}

TEST_F(IcapImporterTest, ErrorTextsNameTheIcapService) {
  // Same account and deploymentId as the sample but another _id, ending in 0fff instead of 0d1e,
  // so the import cannot treat it as the same instance.
  store_->Insert("vantor_znicap", "instance",
                 R"({"_id": {"$oid": "5f1a2b3c4d5e6f7a8b9c0fff"}, "accountId": "root-account",
                     "deploymentId": "DEP-EAST-1"})");
  const auto imported = ImportInstance(scanningtest::kInstanceWithLicense);
  // Unlike a failed instance policy, which is only warned about, a failed instance write ends the
  // import with an error.
  ASSERT_FALSE(imported);
  EXPECT_THAT(imported.error().message(), ::testing::StartsWith("failed to insert VX10 ZNICAP instance: "));
}

}  // namespace
