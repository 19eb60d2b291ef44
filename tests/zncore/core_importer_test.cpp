// The Core service importer against the MongoDB stand-in: what it stores, key
// by key and type by type, and the calls it makes, in order.

#include "vx8importer/product/zncore/importer.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/document/bson.h"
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

// The account the importer is created with; it shows up in the filters and in the stored documents
// as `accountId` or `account_id`.
constexpr const char* kRoot = "root-account";

// Parsing into `ordered_json` keeps the keys as written, so comparing two dumps also compares key
// order. Text that is not valid JSON throws, which fails the test.
ordered_json Json(const std::string& text) { return ordered_json::parse(text); }

class CoreImporterTest : public scanningtest::ImporterFixture {
 protected:
  // The base class receives a function that makes the importer from the two clients, which lets it
  // serve importers of different kinds. The lambda needs no capture because `kRoot` is a constant
  // at namespace scope.
  CoreImporterTest()
      : ImporterFixture([](const mongodb::Client& mongo, const awss3::Client& s3) {
          return zncore::NewCoreImport(kRoot, mongo, s3);
        }) {}

  // The importer writes to two databases; this reads a collection of the product's own one, and
  // `Console` a collection of the platform's.
  std::vector<ordered_json> Core(const std::string& collection) const {
    return store_->Documents("vantor_zncore", collection);
  }
  std::vector<ordered_json> Console(const std::string& collection) const {
    return store_->Documents("vantor_console", collection);
  }
};

// The licence refers to the instance and the instance to the licence, but the licence's `_id` is
// known only once the store has it. So the instance is written without the link, the licence is
// written and read back, and the instance is written again with the link before the service
// follows.
TEST_F(CoreImporterTest, StoresAnInstanceWithItsLicenceAndItsService) {
  ASSERT_TRUE(ImportInstance(scanningtest::kInstanceWithLicense));
  EXPECT_THAT(scanningtest::LinesAt(log_, "warn"), IsEmpty());

  // The find after each of the first three updates reads back what the store now holds; the one
  // after the licence is where the `_id` for the link comes from.
  EXPECT_THAT(store_->Calls(),
              ElementsAre("update vantor_zncore.instance", "find vantor_zncore.instance",
                          "update vantor_zncore.license", "find vantor_zncore.license",
                          "update vantor_zncore.instance", "find vantor_zncore.instance",
                          "update vantor_console.service"));

  // What was sent: filters, upserts and the "$set" keys in their order.
  const auto& sent = store_->SentUpdates();
  // Fatal, because the entries are indexed below: 0 is the instance, 1 the licence, 2 the instance
  // with its link, 3 the service.
  ASSERT_THAT(sent, SizeIs(4));
  for (const auto& update : sent) EXPECT_TRUE(update.upsert) << update.collection;
  // An instance is looked up by account and deployment, not by `_id`, although `_id` is among the
  // keys set. A stored document with the same pair and another `_id` therefore makes the write
  // fail.
  EXPECT_EQ(sent[0].filter, Json(R"({"accountId": "root-account", "deploymentId": "DEP-EAST-1"})"));
  const std::vector<std::string> instance_keys{
      "_id", "accountId", "deploymentId", "groupId", "licenseId", "enrolledAt", "lastSeen", "lastSyncSettings",
      "lastReported", "name", "url", "version", "vpackVersion", "policyVpackVersion", "platform", "remoteIp", "status",
      "healthStatus", "settings", "statusMessages", "vpackEnabled", "vpackReceived", "inheritFromPolicy"};
  EXPECT_EQ(KeysOf(sent[0].update), std::vector<std::string>{"$set"});
  EXPECT_EQ(KeysOf(sent[0].update["$set"]), instance_keys);
  // The licence has not been written at this point, so the first update sends an explicit null.
  EXPECT_EQ(sent[0].update["$set"]["licenseId"], nullptr);
  // The licence is found by the instance it belongs to. Its update carries no `_id`, so on the
  // first import the server generates one, and a later import of the same instance finds the same
  // licence.
  EXPECT_EQ(sent[1].filter,
            Json(R"({"accountId": "root-account", "instanceId": {"$oid": "5f1a2b3c4d5e6f7a8b9c0d1e"}})"));
  EXPECT_EQ(KeysOf(sent[1].update["$set"]),
            (std::vector<std::string>{"accountId", "instanceId", "deploymentId", "expiration", "licenseType",
                                      "productName", "licensedEngines", "productId", "maxDeviceCount", "isUsing"}));
  // The second write repeats the full set of keys rather than sending `licenseId` alone.
  EXPECT_EQ(KeysOf(sent[2].update["$set"]), instance_keys);

  const std::vector<ordered_json> licenses = Core("license");
  ASSERT_THAT(licenses, SizeIs(1));
  // Generated by the server and different in each run, so it is taken from the stored licence and
  // put into the expected texts, including the instance's `licenseId` further down.
  const std::string license_id = licenses[0]["_id"]["$oid"].get<std::string>();
  // Doubled braces are literal ones for fmt; the single pair takes the identifier. Both sides are
  // dumped with the same indent, so the layout of the literal does not matter, while key order and
  // number types do: `expiration` must be a 64-bit number and `maxDeviceCount` a 32-bit one.
  EXPECT_EQ(licenses[0].dump(2), Json(fmt::format(R"({{
    "_id": {{"$oid": "{}"}},
    "accountId": "root-account",
    "instanceId": {{"$oid": "5f1a2b3c4d5e6f7a8b9c0d1e"}},
    "deploymentId": "DEP-EAST-1",
    "expiration": {{"$numberLong": "1893456000"}},
    "isUsing": true,
    "licenseType": "subscription",
    "licensedEngines": ["av", "dlp"],
    "maxDeviceCount": {{"$numberInt": "25"}},
    "productId": "PROD-9",
    "productName": "Core Scanning"}})", license_id)).dump(2));

  // New keys land in the server's order: the filter's first, then by name.
  const std::vector<ordered_json> instances = Core("instance");
  ASSERT_THAT(instances, SizeIs(1));
  // Ordering by name applies to the top-level keys only: inside `settings`, each entry keeps path,
  // data, sha256 as sent.
  EXPECT_EQ(instances[0].dump(2), Json(fmt::format(R"({{
    "_id": {{"$oid": "5f1a2b3c4d5e6f7a8b9c0d1e"}},
    "accountId": "root-account",
    "deploymentId": "DEP-EAST-1",
    "enrolledAt": {{"$numberLong": "1700000000000"}},
    "groupId": {{"$oid": "6a1b2c3d4e5f6a7b8c9d0e1f"}},
    "healthStatus": "MINOR_ISSUES",
    "inheritFromPolicy": true,
    "lastReported": {{"$numberLong": "1700000300000"}},
    "lastSeen": {{"$numberLong": "1700000600000"}},
    "lastSyncSettings": {{"$numberLong": "1700000600000"}},
    "licenseId": {{"$oid": "{}"}},
    "name": "core-east",
    "platform": "linux",
    "policyVpackVersion": "2024.1.7",
    "remoteIp": "10.0.0.5",
    "settings": [
      {{"path": "engines/av.json", "data": "eyJvbiI6dHJ1ZX0=", "sha256": "9f2a"}},
      {{"path": "scan/limits.json", "data": "e30=", "sha256": "44136f"}}
    ],
    "status": "CONNECTED",
    "statusMessages": ["disk almost full", "engine update pending"],
    "url": "https://core-east:8008",
    "version": "5.2.0",
    "vpackEnabled": true,
    "vpackReceived": true,
    "vpackVersion": "2024.1.7"}})", license_id)).dump(2));

  const std::vector<ordered_json> services = Console("service");
  ASSERT_THAT(services, SizeIs(1));
  // The service's `_id` also comes from the server, so its type is checked here and the key is
  // left out of the comparison below.
  EXPECT_TRUE(services[0]["_id"].contains("$oid"));
  // The platform's record holds the same facts in another form: identifiers are plain text instead
  // of ObjectIDs, and the health status is the code as text, "501", where the instance has
  // "MINOR_ISSUES".
  EXPECT_EQ(Without(services[0], {"_id"}).dump(2), Json(R"({
    "account_id": "root-account",
    "serviceID": "5f1a2b3c4d5e6f7a8b9c0d1e",
    "deploymentID": "DEP-EAST-1",
    "groupID": "6a1b2c3d4e5f6a7b8c9d0e1f",
    "healthStatus": "501",
    "healthStatusMessage": ["disk almost full", "engine update pending"],
    "lastReport": {"$numberLong": "1700000300000"},
    "lastSeen": {"$numberLong": "1700000600000"},
    "localIP": "10.0.0.5",
    "os": "linux",
    "productType": "ZNCORE",
    "serviceName": "core-east",
    "status": "CONNECTED",
    "version": "5.2.0",
    "vpackVersion": "2024.1.7"})").dump(2));
}


// The first phase reaches no store and lists the upserts the second sends,
// as it sends them; the one write it does not list is an instance's link to
// its licence, known only from the store's answer.
TEST_F(CoreImporterTest, PreparedRecordsListTheUpsertsTheirImportSends) {
  // For the instance, `sent_as` is 0, 1, 3: update 2 is the second write of the instance, with the
  // link, which is not listed. A group has no such write, so its three listed documents match its
  // three updates one to one.
  const struct Case {
    const char* name;
    vx8importer::RecordKind kind;
    std::string_view record;
    std::vector<std::string> listed;
    std::vector<std::size_t> sent_as;  // which sent update each listed one is
    std::size_t sent;
  } cases[] = {
      {"instance", vx8importer::RecordKind::kInstance, scanningtest::kInstanceWithLicense,
       {"vantor_zncore.instance", "vantor_zncore.license", "vantor_console.service"}, {0, 1, 3}, 4},
      {"group", vx8importer::RecordKind::kGroup, scanningtest::kGroupWithSettings,
       {"vantor_zncore.policy", "vantor_zncore.group", "vantor_console.groups"}, {0, 1, 2}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_->ForgetCalls();
    // Taken before the import so that the indexes below count from this case's first update and
    // cannot hit one of the case before.
    const std::size_t sent_before = store_->SentUpdates().size();
    const std::shared_ptr<vx8importer::PreparedRecord> prepared = importer().Prepare(c.kind, InventoryRecord(c.record));
    EXPECT_THAT(store_->Calls(), IsEmpty());
    // Listed before the import runs, so the comparison is with what the first phase alone knew.
    // The entries point to their filters and documents, so `prepared` is kept until the loop is
    // done.
    const std::vector<vx8importer::PreparedDocument> documents = prepared->Documents();

    ASSERT_TRUE(importer().Import(*prepared));
    const auto& sent = store_->SentUpdates();
    // Both sizes must hold before the loop, which indexes the sent updates and the expected names
    // by position.
    ASSERT_EQ(sent.size() - sent_before, c.sent);
    ASSERT_EQ(documents.size(), c.listed.size());
    for (std::size_t i = 0; i < documents.size(); ++i) {
      SCOPED_TRACE(c.listed[i]);
      const vx8importer::PreparedDocument& listed = documents[i];
      const scanningtest::SentUpdate& as_sent = sent[sent_before + c.sent_as[i]];
      EXPECT_EQ(fmt::format("{}.{}", listed.database, listed.collection), c.listed[i]);
      EXPECT_EQ(listed.write, vx8importer::DocumentWrite::kUpsert);
      // Canonical extended JSON writes types out, so an ObjectID turned into text or a 64-bit
      // number into a 32-bit one would show up as a difference.
      EXPECT_EQ(Json(document::ToCanonicalJson(*listed.filter)), as_sent.filter);
      EXPECT_EQ(Json(document::ToCanonicalJson(*listed.document)), as_sent.update);
    }
  }
}

// A missing licence is a warning and not an error: the instance and its service are stored, while
// the licence steps and the second write of the instance are left out.
TEST_F(CoreImporterTest, AnInstanceWithoutLicenceIsStoredWithoutOneAndWarned) {
  ASSERT_TRUE(ImportInstance(scanningtest::kInstanceWithoutLicense));
  EXPECT_THAT(scanningtest::LinesAt(log_, "warn", {"deploymentID", "error"}),
              ElementsAre("Failed to convert VX8 license to VX10 license deploymentID=DEP-WEST-1 "
                          "error=invalid license info"));
  // One update of the instance instead of two, since there is no licence to link.
  EXPECT_THAT(store_->Calls(), ElementsAre("update vantor_zncore.instance", "find vantor_zncore.instance",
                                           "update vantor_console.service"));
  EXPECT_THAT(Core("license"), IsEmpty());

  // Absent identifiers and lists are null; empty texts, numbers and flags are written.
  const std::vector<ordered_json> instances = Core("instance");
  ASSERT_THAT(instances, SizeIs(1));
  EXPECT_EQ(instances[0].dump(2), Json(R"({
    "_id": {"$oid": "5f1a2b3c4d5e6f7a8b9c0d2f"},
    "accountId": "root-account",
    "deploymentId": "DEP-WEST-1",
    "enrolledAt": {"$numberLong": "0"},
    "groupId": null,
    "healthStatus": "OPERATIONAL",
    "inheritFromPolicy": false,
    "lastReported": {"$numberLong": "0"},
    "lastSeen": {"$numberLong": "1700000900000"},
    "lastSyncSettings": {"$numberLong": "1700000900000"},
    "licenseId": null,
    "name": "core-west",
    "platform": "",
    "policyVpackVersion": "",
    "remoteIp": "",
    "settings": null,
    "status": "PENDING",
    "statusMessages": null,
    "url": "",
    "version": "",
    "vpackEnabled": false,
    "vpackReceived": false,
    "vpackVersion": ""})").dump(2));

  const std::vector<ordered_json> services = Console("service");
  ASSERT_THAT(services, SizeIs(1));
  // The absent group is an empty text in this record but null in the instance, whereas the absent
  // message list is null in both.
  EXPECT_EQ(Without(services[0], {"_id"}).dump(2), Json(R"({
    "account_id": "root-account",
    "serviceID": "5f1a2b3c4d5e6f7a8b9c0d2f",
    "deploymentID": "DEP-WEST-1",
    "groupID": "",
    "healthStatus": "200",
    "healthStatusMessage": null,
    "lastReport": {"$numberLong": "0"},
    "lastSeen": {"$numberLong": "1700000900000"},
    "localIP": "",
    "os": "",
    "productType": "ZNCORE",
    "serviceName": "core-west",
    "status": "PENDING",
    "version": "",
    "vpackVersion": ""})").dump(2));
}

// The policy is made from the group's settings and takes the group's identifier as its own `_id`,
// so the group can name it without asking the store. It is written first, before the group that
// refers to it.
TEST_F(CoreImporterTest, StoresAGroupWithSettingsItsPolicyAndItsPlatformRecord) {
  ASSERT_TRUE(ImportGroup(scanningtest::kGroupWithSettings));
  EXPECT_THAT(scanningtest::LinesAt(log_, "info", {"GroupID", "GroupName"}),
              ElementsAre("Start Importing group GroupID=64AB00000000000000000001",
                          "Imported group configuration GroupName=Branch offices"));
  // A default group clears the account's default groups before it is written.
  EXPECT_THAT(store_->Calls(), ElementsAre("update vantor_zncore.policy", "delete vantor_zncore.group",
                                           "update vantor_zncore.group", "delete vantor_console.groups",
                                           "update vantor_console.groups"));

  const auto& sent = store_->SentUpdates();
  ASSERT_THAT(sent, SizeIs(3));
  // The policy is found by `_id` alone, the group by account and `_id`.
  EXPECT_EQ(sent[0].filter, Json(R"({"_id": {"$oid": "64ab00000000000000000001"}})"));
  EXPECT_EQ(KeysOf(sent[0].update["$set"]),
            (std::vector<std::string>{"_id", "name", "description", "accountId", "vpackVersion", "platform",
                                      "fromInstanceGroupName", "lastUpdate", "createdAt", "groupIds", "settings",
                                      "isDefault"}));
  EXPECT_EQ(sent[1].filter,
            Json(R"({"accountId": "root-account", "_id": {"$oid": "64ab00000000000000000001"}})"));
  EXPECT_EQ(KeysOf(sent[1].update["$set"]), (std::vector<std::string>{"_id", "accountId", "name", "description",
                                                                       "lastUpdate", "isDefault", "policyId"}));

  const std::vector<ordered_json> policies = Core("policy");
  ASSERT_THAT(policies, SizeIs(1));
  // Name and description are built from the group's: "Branch offices" becomes "Policy imported
  // from Branch offices". `groupIds` keeps the identifier as the record spells it, in capitals,
  // while the ObjectID reads back in lower case. The policy is not a default one even though its
  // group is.
  EXPECT_EQ(policies[0].dump(2), Json(R"({
    "_id": {"$oid": "64ab00000000000000000001"},
    "accountId": "root-account",
    "createdAt": {"$numberLong": "1700001000000"},
    "description": "This policy is imported from All branch scanners group",
    "fromInstanceGroupName": "Branch offices",
    "groupIds": ["64AB00000000000000000001"],
    "isDefault": false,
    "lastUpdate": {"$numberLong": "1700001000000"},
    "name": "Policy imported from Branch offices",
    "platform": "linux",
    "settings": [
      {"path": "engines/av.json", "data": "eyJvbiI6ZmFsc2V9", "sha256": "77aa"},
      {"path": "scan/limits.json", "data": "e30=", "sha256": "44136f"}
    ],
    "vpackVersion": "2024.1.7"})").dump(2));

  const std::vector<ordered_json> groups = Core("group");
  ASSERT_THAT(groups, SizeIs(1));
  // `policyId` equals the group's own `_id`, as the policy was stored under it.
  EXPECT_EQ(groups[0].dump(2), Json(R"({
    "_id": {"$oid": "64ab00000000000000000001"},
    "accountId": "root-account",
    "description": "All branch scanners",
    "isDefault": true,
    "lastUpdate": {"$numberLong": "1700001000000"},
    "name": "Branch offices",
    "policyId": {"$oid": "64ab00000000000000000001"}})").dump(2));

  const std::vector<ordered_json> platform_groups = Console("groups");
  ASSERT_THAT(platform_groups, SizeIs(1));
  // The platform's record shares the group's `_id` and repeats it as text in `groupID` and
  // `policyID`. The time is stored under `lastUpdated` here, not `lastUpdate`.
  EXPECT_EQ(platform_groups[0].dump(2), Json(R"({
    "_id": {"$oid": "64ab00000000000000000001"},
    "account_id": "root-account",
    "description": "All branch scanners",
    "groupID": "64ab00000000000000000001",
    "groupName": "Branch offices",
    "isDefault": true,
    "lastUpdated": {"$numberLong": "1700001000000"},
    "policyID": "64ab00000000000000000001",
    "productType": "ZNCORE"})").dump(2));
}

// Without settings no policy is written. The group is not a default one either, so neither
// database sees a delete, and two updates are all that is sent.
TEST_F(CoreImporterTest, AGroupWithoutSettingsHasNoPolicy) {
  ASSERT_TRUE(ImportGroup(scanningtest::kGroupWithoutSettings));
  EXPECT_THAT(store_->Calls(), ElementsAre("update vantor_zncore.group", "update vantor_console.groups"));
  EXPECT_THAT(Core("policy"), IsEmpty());

  const std::vector<ordered_json> groups = Core("group");
  ASSERT_THAT(groups, SizeIs(1));
  // The group still carries a `policyId` of ObjectID type rather than null, while the platform's
  // record below has a text in its place.
  EXPECT_EQ(groups[0].dump(2), Json(R"({
    "_id": {"$oid": "64ab00000000000000000002"},
    "accountId": "root-account",
    "description": "Test machines",
    "isDefault": false,
    "lastUpdate": {"$numberLong": "1700002000000"},
    "name": "Lab",
    "policyId": {"$oid": "000000000000000000000000"}})").dump(2));

  const std::vector<ordered_json> platform_groups = Console("groups");
  ASSERT_THAT(platform_groups, SizeIs(1));
  EXPECT_EQ(platform_groups[0]["policyID"], "");
  EXPECT_EQ(platform_groups[0]["isDefault"], false);
}

// The three groups stored first cover the limits of the delete: a default of this account goes, a
// default of another account stays, and a group of this account that is not a default stays.
TEST_F(CoreImporterTest, ADefaultGroupRemovesEveryOtherDefaultGroupOfTheAccount) {
  store_->Insert("vantor_zncore", "group",
                 R"({"_id": {"$oid": "64ab000000000000000000a1"}, "accountId": "root-account", "isDefault": true,
                     "name": "Default before the import"})");
  store_->Insert("vantor_zncore", "group",
                 R"({"_id": {"$oid": "64ab000000000000000000a2"}, "accountId": "other-account", "isDefault": true,
                     "name": "Another account's default"})");
  store_->Insert("vantor_zncore", "group",
                 R"({"_id": {"$oid": "64ab000000000000000000a3"}, "accountId": "root-account", "isDefault": false,
                     "name": "Not a default"})");
  ASSERT_TRUE(ImportGroup(scanningtest::kGroupWithSettings));
  ASSERT_TRUE(ImportGroup(scanningtest::kGroupWithoutSettings));  // not a default: removes nothing
  // A second default group of the same run replaces the first one.
  ASSERT_TRUE(ImportGroup(R"({"_id": "64ab000000000000000000b1", "name": "Newer default", "isDefault": true})"));

  std::vector<std::string> remaining;
  for (const ordered_json& group : Core("group")) {
    // The parentheses are needed: + binds tighter than ?:, so without them the joined text would
    // become the condition.
    remaining.push_back(group["name"].get<std::string>() + (group["isDefault"].get<bool>() ? " (default)" : ""));
  }
  // "Default before the import" was removed by "Branch offices", which was removed in turn by
  // "Newer default". The names are expected in the order the store lists them, here the order of
  // insertion.
  EXPECT_THAT(remaining, ElementsAre("Another account's default (default)", "Not a default", "Lab",
                                     "Newer default (default)"));
}

// The upserts find the documents of the first import by their filters, so the second one changes
// values in place. That matters most for the licence and the service, whose identifiers the store
// generated.
TEST_F(CoreImporterTest, ImportingTheSameRecordsTwiceKeepsOneDocumentEachWithTheSecondValues) {
  ASSERT_TRUE(ImportInstance(scanningtest::kInstanceWithLicense));
  ASSERT_TRUE(ImportGroup(scanningtest::kGroupWithSettings));
  // Kept from the first import, to show later that the second one updated these documents and did
  // not replace them with new ones.
  const std::string license_id = Core("license").at(0)["_id"].dump();
  const std::string service_id = Console("service").at(0)["_id"].dump();

  nlohmann::json instance = nlohmann::json::parse(scanningtest::kInstanceWithLicense);
  instance["name"] = "core-east-renamed";
  instance["statusCode"] = 503;
  instance["license"]["licenseType"] = "perpetual";
  nlohmann::json group = nlohmann::json::parse(scanningtest::kGroupWithSettings);
  group["name"] = "Branch offices (renamed)";
  // An array holding one object with three keys. The policy had two settings before, so a size of
  // one afterwards shows that the list is replaced as a whole and not merged.
  group["settings"] = nlohmann::json::array({{{"path", "only.json"}, {"data", "e30="}, {"sha256", "00"}}});
  ASSERT_TRUE(ImportInstance(instance.dump()));
  ASSERT_TRUE(ImportGroup(group.dump()));

  // A lambda that returns a value cannot use the fatal ASSERT form, so an empty result is reported
  // and null is returned in place of reading a first element that does not exist. Looking up a key
  // in that null yields null, and the comparison then fails normally.
  const auto one = [](const std::vector<ordered_json>& documents) {
    EXPECT_THAT(documents, SizeIs(1));
    return documents.empty() ? ordered_json() : documents[0];
  };
  EXPECT_EQ(one(Core("instance"))["name"], "core-east-renamed");
  EXPECT_EQ(one(Core("instance"))["healthStatus"], "CRITICAL_ISSUES");
  EXPECT_EQ(one(Core("license"))["licenseType"], "perpetual");
  EXPECT_EQ(one(Core("license"))["_id"].dump(), license_id);
  // The link must still lead to the licence after the instance was first written again without it.
  EXPECT_EQ(one(Core("instance"))["licenseId"].dump(), license_id);
  EXPECT_EQ(one(Console("service"))["serviceName"], "core-east-renamed");
  EXPECT_EQ(one(Console("service"))["healthStatus"], "503");
  EXPECT_EQ(one(Console("service"))["_id"].dump(), service_id);
  EXPECT_EQ(one(Core("group"))["name"], "Branch offices (renamed)");
  // Derived from the renamed group, so the policy follows the new name while staying the same
  // document.
  EXPECT_EQ(one(Core("policy"))["name"], "Policy imported from Branch offices (renamed)");
  EXPECT_EQ(one(Core("policy"))["settings"].size(), 1u);
  EXPECT_EQ(one(Console("groups"))["groupName"], "Branch offices (renamed)");
}

// Identifiers and number ranges are checked while the record is converted, before the first call
// to the store, so a bad record leaves nothing half written. The cases include identifiers one
// digit short of the 24 an ObjectID has, a status code of 3000000000 where int32 ends at
// 2147483647, and a text where a number belongs.
TEST_F(CoreImporterTest, ARecordThatCannotBeConvertedFailsAloneAndWritesNothing) {
  struct Case {
    bool group;
    std::string json;
    std::string error;
  };
  const std::vector<Case> cases{
      {false, R"({"id": "5f1a2b3c4d5e6f7a8b9c0d1", "deploymentId": "D"})",
       "failed to convert VX8 instance to VX10 instance: invalid ObjectID: 5f1a2b3c4d5e6f7a8b9c0d1"},
      {false, R"({"id": "5f1a2b3c4d5e6f7a8b9c0d1e", "groupId": "branch"})",
       "failed to convert VX8 instance to VX10 instance: invalid ObjectID: branch"},
      {false, R"({"id": "5f1a2b3c4d5e6f7a8b9c0d1e", "statusCode": 3000000000})",
       "json: cannot unmarshal number 3000000000 into Go struct field Vx8Instance.statusCode of type int32"},
      {true, R"({"_id": "64ab0000000000000000001", "settings": [{"path": "p"}]})",
       "failed to convert VX8 group to VX10 group: invalid ObjectID: 64ab0000000000000000001"},
      {true, R"({"_id": "64ab00000000000000000001", "lastUpdate": "yesterday"})",
       "failed to create VX8 group: json: cannot unmarshal string into Go struct field Vx8Group.lastUpdate of type "
       "int64"},
  };
  for (const Case& c : cases) {
    // Clears what earlier cases did, so the empty call list below speaks for this record alone.
    store_->ForgetCalls();
    const auto imported = c.group ? ImportGroup(c.json) : ImportInstance(c.json);
    // Fatal, because the error is read next and exists only if the import failed.
    ASSERT_FALSE(imported) << c.json;
    EXPECT_EQ(imported.error().message(), c.error);
    EXPECT_THAT(store_->Calls(), IsEmpty()) << c.json;
  }
  // The records after them are imported as usual.
  EXPECT_TRUE(ImportInstance(scanningtest::kInstanceWithLicense));
  EXPECT_TRUE(ImportGroup(scanningtest::kGroupWithSettings));
  EXPECT_THAT(Core("instance"), SizeIs(1));
  EXPECT_THAT(Core("group"), SizeIs(1));
}

TEST_F(CoreImporterTest, AStoredInstanceIsReadBackByCoresOwnKeysOnly) {
  // Keys a Core instance does not have, in forms the ICAP reading refuses: a
  // text `policyId` and a fraction in `hardwareInfo`. They stay as stored.
  store_->Insert("vantor_zncore", "instance",
                 R"({"_id": {"$oid": "5f1a2b3c4d5e6f7a8b9c0d1e"}, "accountId": "root-account",
                     "deploymentId": "DEP-EAST-1", "policyId": "none",
                     "hardwareInfo": {"diskUsageMb": 12.5, "scanQueue": "busy"}})");
  // The update sets only the keys it names, so the foreign ones are still in the document when it
  // is read back between the writes. If that reading tried to decode them, the import would stop
  // before the licence is linked.
  ASSERT_TRUE(ImportInstance(scanningtest::kInstanceWithLicense));

  const std::vector<ordered_json> instances = Core("instance");
  ASSERT_THAT(instances, SizeIs(1));
  EXPECT_EQ(instances[0]["name"], "core-east");
  EXPECT_EQ(instances[0]["licenseId"], Core("license").at(0)["_id"]);
  EXPECT_EQ(instances[0]["policyId"], "none");
  // Compared as a dump, so the fraction has to keep its double type and the two keys their order.
  EXPECT_EQ(instances[0]["hardwareInfo"].dump(), R"({"diskUsageMb":{"$numberDouble":"12.5"},"scanQueue":"busy"})");
  EXPECT_THAT(Console("service"), SizeIs(1));
}

// The filter matches the stored document by account and deployment, and the update then tries to
// set a different `_id`, which MongoDB does not allow. Unlike a licence problem, this fails the
// whole record.
TEST_F(CoreImporterTest, AnInstanceTheStoreRefusesGetsNoLicenceAndNoService) {
  // A document of the same deployment under another `_id`: the server refuses to change it.
  store_->Insert("vantor_zncore", "instance",
                 R"({"_id": {"$oid": "5f1a2b3c4d5e6f7a8b9c0fff"}, "accountId": "root-account",
                     "deploymentId": "DEP-EAST-1"})");
  // Starts the call list at the import itself.
  store_->ForgetCalls();
  const auto imported = ImportInstance(scanningtest::kInstanceWithLicense);
  ASSERT_FALSE(imported);
  // The start of the message is the importer's own; the rest is the server's wording, so it is
  // only checked for naming `_id`.
  EXPECT_THAT(imported.error().message(), ::testing::StartsWith("failed to insert VX10 ZnCore instance: "));
  EXPECT_THAT(imported.error().message(), ::testing::HasSubstr("_id"));
  // The import ends with the refused write: not even the read-back follows.
  EXPECT_THAT(store_->Calls(), ElementsAre("update vantor_zncore.instance"));
  EXPECT_THAT(Core("license"), IsEmpty());
  EXPECT_THAT(Console("service"), IsEmpty());
}

// The upsert matches the foreign licence by account and instance and succeeds; only reading it
// back fails, as its `_id` is a text. The import goes on without the link and still reports
// success.
TEST_F(CoreImporterTest, ALicenceThatCannotBeStoredIsWarnedAndTheServiceStillWritten) {
  // A licence stored by someone else under an `_id` that is not an identifier
  // cannot be read back as a licence.
  store_->Insert("vantor_zncore", "license",
                 R"({"_id": "legacy-licence", "accountId": "root-account",
                     "instanceId": {"$oid": "5f1a2b3c4d5e6f7a8b9c0d1e"}})");
  store_->ForgetCalls();
  ASSERT_TRUE(ImportInstance(scanningtest::kInstanceWithLicense));
  const std::vector<std::string> warnings = scanningtest::LinesAt(log_, "warn", {"error"});
  ASSERT_THAT(warnings, SizeIs(1));
  EXPECT_THAT(warnings[0], ::testing::StartsWith("Failed to upsert VX10 license error=error decoding key _id"));
  // There is no second update of the instance, because no usable licence identifier was obtained.
  EXPECT_THAT(store_->Calls(),
              ElementsAre("update vantor_zncore.instance", "find vantor_zncore.instance",
                          "update vantor_zncore.license", "find vantor_zncore.license",
                          "update vantor_console.service"));
  // Still the null from the first write of the instance.
  EXPECT_EQ(Core("instance").at(0)["licenseId"], nullptr);
  EXPECT_THAT(Console("service"), SizeIs(1));
}

}  // namespace
