/*
 * Runs `CompareRecordDocuments` against a MongoDB test server: a test fills the collections as an
 * import run would leave them, may change something, and compares two prepared lists of one record
 * with what is stored. `Preparation` and `PolicyPreparation` build those lists, once per made-up
 * identifier, so a value that differs between the two lists can be told from one the backup gave.
 * The result is a `Verification`, whose difference texts and verified count are checked. Server
 * and client are shared by the suite and keep their data, so collections are cleared and refilled
 * before a comparison that relies on them.
 */
#include "vx8importer/verify/document_links.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/document/bson.h"
#include "common/mongodb/collection_ops.h"
#include "verify_store_test.h"

// One record's documents, as two preparations list them, against what a
// store holds: values the backup gives are compared, values the tool makes
// up (here L1 in one preparation and L2 in the other) are followed as links,
// and identifiers the store gives must name another of the record's
// documents.

namespace vx8importer {
namespace {

using ::testing::ElementsAreArray;

constexpr const char* kDatabase = "verify_test";

// The documents of one preparation of a kiosk-like record: the device and the
// platform device both name the licence by an identifier made up per
// preparation, and a service-like upsert whose licence identifier the store
// gives.
struct Preparation {
  document::Bson device_filter = Bson(R"({"account_id": "a", "deviceId": "d-1"})");
  document::Bson device;
  document::Bson license;
  document::Bson platform_filter = Bson(R"({"account_id": "a", "deviceID": "d-1"})");
  document::Bson platform;
  document::Bson instance_filter = Bson(R"({"accountId": "a", "deploymentId": "dep-1"})");
  // `licenseId` is null in both preparations, so the two lists agree on it, yet the store holds an
  // ObjectID there. That is accepted as long as the ObjectID is the `_id` of another document of
  // the record.
  document::Bson instance =
      Bson(R"({"$set": {"accountId": "a", "deploymentId": "dep-1", "name": "n", "licenseId": null}})");
  document::Bson instance_license_filter = Bson(R"({"accountId": "a", "instanceId": "i-1"})");
  document::Bson instance_license =
      Bson(R"({"$set": {"accountId": "a", "instanceId": "i-1", "licenseType": "full"}})");

  // The made-up text is spliced in between the quotes of the JSON: with "L1" the licence becomes
  // {"licenseID": "L1", "content": "for d-1"}, and the device and the platform device carry the
  // same "L1". Using one text in all three is what makes them a link.
  explicit Preparation(const std::string& made_up)
      : device(Bson(R"({"account_id": "a", "deviceId": "d-1", "name": "lobby", "licenseID": ")" + made_up + "\"}")),
        license(Bson(R"({"licenseID": ")" + made_up + R"(", "content": "for d-1"})")),
        platform(Bson(R"({"account_id": "a", "deviceID": "d-1", "licenseID": ")" + made_up + "\"}")) {}

  // The entries hold plain pointers into this object's documents, so the `Preparation` has to
  // outlive the list. The lookup entry has no document to compare, which is why six entries give
  // at most five verified ones. The `licenses` entry has no filter: that document can be reached
  // only through the links to it or its content.
  std::vector<PreparedDocument> Documents() const {
    return {
        {kDatabase, "devices", DocumentWrite::kLookup, device_filter.get(), nullptr},
        {kDatabase, "devices", DocumentWrite::kInsert, device_filter.get(), device.get()},
        {kDatabase, "licenses", DocumentWrite::kInsert, nullptr, license.get()},
        {kDatabase, "platform", DocumentWrite::kInsert, platform_filter.get(), platform.get()},
        {kDatabase, "instance", DocumentWrite::kUpsert, instance_filter.get(), instance.get()},
        {kDatabase, "license", DocumentWrite::kUpsert, instance_license_filter.get(), instance_license.get()},
    };
  }
};

class DocumentLinksTest : public VerifyStoreTest<::testing::Test> {
 protected:
  // What a run left: the licence it made up as S1, another device's licence
  // S2, and the instance's licence, whose `_id` the instance names.
  void SetUp() override {
    // A suite setup that failed leaves the client null; stopping here keeps the test body from
    // dereferencing it, as a fatal failure in `SetUp` skips the body.
    ASSERT_NE(client_, nullptr);
    // Data outlives a test and this method is also called again inside tests, so the old documents
    // must go first; otherwise a second round of inserts would leave two of each.
    for (const char* collection : {"devices", "licenses", "platform", "instance", "license"}) {
      Status cleared = mongodb::DeleteMany(Collection(collection).get(), *Bson("{}"));
      ASSERT_TRUE(cleared) << cleared.error().message();
    }
    Insert("devices", R"({"account_id": "a", "deviceId": "d-1", "name": "lobby", "licenseID": "S1"})");
    Insert("licenses", R"({"licenseID": "S1", "content": "for d-1"})");
    Insert("licenses", R"({"licenseID": "S2", "content": "for d-2"})");
    Insert("platform", R"({"account_id": "a", "deviceID": "d-1", "licenseID": "S1"})");
    // The `_id` is fixed here, rather than left to the server, so that the instance inserted below
    // can name it.
    Insert("license", R"({"_id": {"$oid": "65a0b1c2d3e4f5a6b7c8d9aa"}, "accountId": "a", "instanceId": "i-1",
                          "licenseType": "full"})");
    Insert("instance", R"({"accountId": "a", "deploymentId": "dep-1", "name": "n",
                           "licenseId": {"$oid": "65a0b1c2d3e4f5a6b7c8d9aa"}})");
  }

  mongodb::CollectionHandle Collection(const char* name) const { return client_->Collection(kDatabase, name); }
  // A failed assertion returns from this helper only. The caller goes on, but the test is already
  // marked as failed.
  void Insert(const char* collection, const std::string& json) {
    Status inserted = mongodb::InsertOne(Collection(collection).get(), *Bson(json));
    ASSERT_TRUE(inserted) << inserted.error().message();
  }
  void Update(const char* collection, const std::string& filter, const std::string& update) {
    Status updated = mongodb::UpdateOne(Collection(collection).get(), *Bson(filter), *Bson(update), false);
    ASSERT_TRUE(updated) << updated.error().message();
  }

  // Both preparations are locals that live until the comparison has returned, as the lists point
  // into them. The default window is enough because none of these documents holds a time.
  Verification Compare() const {
    const Preparation first("L1");
    const Preparation second("L2");
    Verification found;
    Status compared = CompareRecordDocuments(*client_, first.Documents(), second.Documents(), RunWindow{}, found);
    // The fatal ASSERT form returns without a value, so it cannot be used in a function that
    // returns a `Verification`.
    EXPECT_TRUE(compared) << compared.error().message();
    return found;
  }
  static std::vector<std::string> Texts(const Verification& found) {
    std::vector<std::string> texts;
    for (const Difference& difference : found.shown()) texts.push_back(difference.Text());
    return texts;
  }
};

// The device says L1 in one list and L2 in the other while the store says S1, and this is no
// difference, since S1 leads to a licence with the expected content. The unrelated licence S2 is
// not reported either.
TEST_F(DocumentLinksTest, WhatARunLeftIsVerifiedWithItsLinks) {
  const Verification found = Compare();
  EXPECT_THAT(Texts(found), ::testing::IsEmpty());
  EXPECT_EQ(found.verified(), 5u);
}

// In the platform case the device still leads to S1, so the licence itself verifies and only the
// platform's `licenseID` is named. A changed licence is named by the identifier the store holds,
// S1, not by L1 or L2.
TEST_F(DocumentLinksTest, EachChangeIsNamedByTheKeyThatHoldsIt) {
  struct Case {
    const char* name;
    const char* collection;
    const char* filter;
    const char* update;
    std::vector<std::string> differences;
  };
  const Case cases[] = {
      {"a value from the backup", "devices", R"({"deviceId": "d-1"})", R"({"$set": {"name": "hall"}})",
       {"devices, account_id=a, deviceId=d-1: name"}},
      {"a link to another licence", "platform", R"({"deviceID": "d-1"})", R"({"$set": {"licenseID": "S2"}})",
       {"platform, account_id=a, deviceID=d-1: licenseID"}},
      {"the linked licence's content", "licenses", R"({"licenseID": "S1"})", R"({"$set": {"content": "other"}})",
       {"licenses, licenseID=S1: content"}},
      {"an identifier the store gave, naming nothing of the record", "instance", R"({"deploymentId": "dep-1"})",
       R"({"$set": {"licenseId": {"$oid": "65a0b1c2d3e4f5a6b7c8d9bb"}}})",
       {"instance, accountId=a, deploymentId=dep-1: licenseId"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework calls this once per test, not per case, so it is called again here to undo the
    // change of the case before.
    SetUp();
    Update(c.collection, c.filter, c.update);
    EXPECT_THAT(Texts(Compare()), ElementsAreArray(c.differences));
  }
}

// The platform device still names S1, so the licence is reached without the device. One of the
// five documents is missing, which leaves four verified.
TEST_F(DocumentLinksTest, ADeletedDeviceIsMissingAndItsLicenceStillFoundByTheOtherLink) {
  Status deleted = mongodb::DeleteMany(Collection("devices").get(), *Bson(R"({"deviceId": "d-1"})"));
  ASSERT_TRUE(deleted) << deleted.error().message();
  const Verification found = Compare();
  EXPECT_THAT(Texts(found), ElementsAreArray({"devices, account_id=a, deviceId=d-1: missing"}));
  EXPECT_EQ(found.verified(), 4u);
}

TEST_F(DocumentLinksTest, ATimeThePreparationStampedIsNotComparedAndOneFromTheBackupIs) {
  // Both preparations stamped the device within the same millisecond, so
  // only the run's window tells that time from the backup's enrolment.
  constexpr std::int64_t kStamped = 1'800'000'000'000;
  const document::Bson device = Bson(R"({"account_id": "a", "deviceId": "d-1", "name": "lobby",
      "licenseID": "S1", "createdAt": {"$date": {"$numberLong": "1800000000000"}},
      "enrolledAt": {"$date": {"$numberLong": "1700000000000"}}})");
  const document::Bson filter = Bson(R"({"account_id": "a", "deviceId": "d-1"})");
  const std::vector<PreparedDocument> prepared = {
      {kDatabase, "devices", DocumentWrite::kInsert, filter.get(), device.get()}};
  // The run stamped it earlier; the backup's enrolment is as stored, or not.
  struct Case {
    const char* name;
    const char* enrolled_at;
    // The period within which a prepared time counts as stamped by the tool. From kStamped - 5 to
    // kStamped + 5 it covers `createdAt`, so the different stored value passes; from kStamped + 1
    // it does not, and `createdAt` is reported.
    RunWindow run;
    std::vector<std::string> differences;
  };
  const Case cases[] = {
      {"the backup's time as stored", "1700000000000", {kStamped - 5, kStamped + 5}, {}},
      {"the backup's time changed", "1700000000001", {kStamped - 5, kStamped + 5},
       {"devices, account_id=a, deviceId=d-1: enrolledAt"}},
      {"a window that misses the stamp", "1700000000000", {kStamped + 1, kStamped + 5},
       {"devices, account_id=a, deviceId=d-1: createdAt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The device that `SetUp` stores has neither time, so both are added here. The stored
    // `createdAt` differs from the prepared one in all cases; the stored `enrolledAt` differs by
    // one millisecond in the second case, which is enough to be reported.
    Update("devices", R"({"deviceId": "d-1"})",
           std::string(R"({"$set": {"createdAt": {"$date": {"$numberLong": "1790000000000"}},
                                    "enrolledAt": {"$date": {"$numberLong": ")") +
               c.enrolled_at + R"("}}}})");
    Verification found;
    // The same list is passed as both preparations, so no value differs between them and nothing
    // can be recognised as made up that way.
    Status compared = CompareRecordDocuments(*client_, prepared, prepared, c.run, found);
    ASSERT_TRUE(compared) << compared.error().message();
    EXPECT_THAT(Texts(found), ElementsAreArray(c.differences));
  }
}

// A device whose policy identifier is made up per preparation, and the
// configurations of that policy, told apart by their own content.
struct PolicyPreparation {
  document::Bson device_filter = Bson(R"({"account_id": "a", "device_id": "q-1"})");
  document::Bson device;
  std::vector<document::Bson> configurations;

  // The three configurations share the policy identifier and the same `config`; only `pathID` sets
  // them apart.
  explicit PolicyPreparation(const std::string& made_up)
      : device(Bson(R"({"account_id": "a", "device_id": "q-1", "instancePolicyID": ")" + made_up + "\"}")) {
    for (const char* path : {"browser", "printer", "network"}) {
      configurations.push_back(
          Bson(R"({"policyId": ")" + made_up + R"(", "pathID": ")" + path + R"(", "config": {"on": true}})"));
    }
  }

  // The configurations are listed without a filter, as they have no key of their own besides the
  // made-up one. The pointers stay valid because the vector is filled in the constructor and not
  // changed afterwards.
  std::vector<PreparedDocument> Documents() const {
    std::vector<PreparedDocument> documents = {
        {kDatabase, "qj5s", DocumentWrite::kInsert, device_filter.get(), device.get()}};
    for (const document::Bson& configuration : configurations) {
      documents.push_back({kDatabase, "policy_configurations", DocumentWrite::kInsert, nullptr, configuration.get()});
    }
    return documents;
  }
};

// One device and three configurations give four verified documents; a removed or changed
// configuration leaves three. Differences are labelled with the stored policy identifier, SP, even
// for a missing configuration, and a nested key is named by its path, `config.on`.
TEST_F(DocumentLinksTest, ThePolicysConfigurationsAreEachFoundByTheirOwnContent) {
  const PolicyPreparation first("P1");
  const PolicyPreparation second("P2");
  struct Case {
    const char* name;
    // Applied after the collections are filled and before the comparison. The lambdas capture the
    // test's scope by reference, so they may run only inside this test body.
    std::function<void()> change;
    std::vector<std::string> differences;
    std::uint64_t verified;
  };
  const Case cases[] = {
      {"as the run left them", [] {}, {}, 4},
      {"one removed",
       [&] {
         Status deleted =
             mongodb::DeleteMany(Collection("policy_configurations").get(), *Bson(R"({"pathID": "printer"})"));
         ASSERT_TRUE(deleted) << deleted.error().message();
       },
       {"policy_configurations, policyId=SP: missing"}, 3},
      {"one changed",
       [&] { Update("policy_configurations", R"({"pathID": "network"})", R"({"$set": {"config.on": false}})"); },
       {"policy_configurations, policyId=SP: config.on"}, 3},
      // More documents of the policy than one find reads: the ones it did
      // not settle are looked for one by one.
      {"behind many others of the same policy",
       [&] {
         Status deleted =
             mongodb::DeleteMany(Collection("policy_configurations").get(), *Bson(R"({"pathID": "network"})"));
         ASSERT_TRUE(deleted) << deleted.error().message();
         // The wanted configuration was removed above and is inserted again after these, so it is
         // the last of 203 documents with the policy SP: two left from the filling, 200 others,
         // and itself.
         for (int i = 0; i < 200; ++i) {
           Insert("policy_configurations",
                  R"({"policyId": "SP", "pathID": "other-)" + std::to_string(i) + R"(", "config": {}})");
         }
         Insert("policy_configurations", R"({"policyId": "SP", "pathID": "network", "config": {"on": true}})");
       },
       {}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `SetUp` does not touch these two collections, so each case clears and fills them itself.
    for (const char* collection : {"qj5s", "policy_configurations"}) {
      Status cleared = mongodb::DeleteMany(Collection(collection).get(), *Bson("{}"));
      ASSERT_TRUE(cleared) << cleared.error().message();
    }
    Insert("qj5s", R"({"account_id": "a", "device_id": "q-1", "instancePolicyID": "SP"})");
    for (const char* path : {"browser", "printer", "network"}) {
      Insert("policy_configurations",
             R"({"policyId": "SP", "pathID": ")" + std::string(path) + R"(", "config": {"on": true}})");
    }
    c.change();
    Verification found;
    Status compared = CompareRecordDocuments(*client_, first.Documents(), second.Documents(), RunWindow{}, found);
    ASSERT_TRUE(compared) << compared.error().message();
    EXPECT_THAT(Texts(found), ElementsAreArray(c.differences));
    EXPECT_EQ(found.verified(), c.verified);
  }
}

}  // namespace
}  // namespace vx8importer
