// What the kiosk importers of current targets do with what the store holds
// and refuses, against the MongoDB stand-in: the existence checks look under
// the root account only, a lookup that fails is logged and counts as finding
// nothing, and a write that fails ends the record while what was written
// before it stays.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kiosk_samples.h"
#include "kiosk_store.h"
#include "scanning_store.h"
#include "stored_kiosks.h"
#include "vx8importer/product/kiosk_v2/device_models.h"

namespace kiosk_v2 {
namespace {

using kioskstore::Chain;
using kioskstore::json;
using kioskstore::ordered_json;
using kioskstore::With;
using scanningtest::kFailedCommandMessage;
using vx8importer::RecordOutcome;
using ::testing::ElementsAre;
using ::testing::SizeIs;

constexpr const char* kRoot = "65f0a1b2c3d4e5f60718293a";
constexpr const char* kOtherAccount = "65f0a1b2c3d4e5f60718ffff";

// A record of each kind the importers take, and where its document goes.
struct Kind {
  const char* name;
  bool group;               // a group record, else a device
  json record;              // from kiosk_samples.h
  const char* collection;   // in `pmp_device`
  const char* account_key;  // of its stored document
  json other_identity;      // a change that keeps the record's identifier
  const char* lookup_failed;
};

std::vector<Kind> Kinds() {
  const json kiosk = json::parse(kiosktest::kKioskRecord);
  const json group = json::parse(kiosktest::kGroupRecord);
  return {
      {"QJ4 device", false, kiosk, "qj4_devices", "accountID", {{"groupId", "grp-elsewhere"}},
       "Error checking QJ4Repository for document"},
      {"QJ5 device", false, With(kiosk, {{"productType", "QJ5"}}), "qj5s", "account_id",
       {{"groupId", "grp-elsewhere"}}, "Error checking QJ5Repository for document"},
      {"QJ4 group", true, With(group, {{"productType", "KIOSK"}}), "qj4_groups", "accountId",
       {{"description", "Back office kiosks"}}, "Error checking GroupRepository qj4 for document"},
      {"QJ5 group", true, group, "groups", "accountId", {{"description", "Back office kiosks"}},
       "Error checking GroupRepository qj5 for document"},
  };
}

class KioskV2StoreRulesTest : public kioskstore::KioskImporterTest {
 protected:
  // The record through an importer of its model working for `account`.
  Result<RecordOutcome> Import(const Kind& kind, const json& record, const char* account = kRoot) {
    std::unique_ptr<vx8importer::ProductImporter> importer;
    if (record["productType"] == "QJ5") {
      importer = kiosk_common::NewDeviceImporter(kQJ5Devices, account, mongo(), s3());
    } else {
      importer = kiosk_common::NewDeviceImporter(kQJ4Devices, account, mongo(), s3());
    }
    return kind.group ? ImportGroup(*importer, record) : ImportInstance(*importer, record);
  }

  // The accounts of the stored documents of a kind, in stored order.
  std::vector<std::string> StoredAccounts(const Kind& kind) const {
    std::vector<std::string> accounts;
    for (const ordered_json& stored : Kiosk(kind.collection)) accounts.push_back(stored[kind.account_key]);
    return accounts;
  }
};

// What a second record with the same identifier under the same account
// meets: a device is skipped, a group refused.
void ExpectTakenAsStored(const Kind& kind, const Result<RecordOutcome>& again) {
  if (kind.group) {
    ASSERT_FALSE(again);
    EXPECT_TRUE(errors::IsAlreadyExists(again.error())) << again.error().message();
  } else {
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(*again, RecordOutcome::kSkippedAsPresent);
  }
}

// The same identifiers, group and description stored under another account
// are no reason to skip or refuse; under the root account they are, even
// when the rest of the record has changed.
TEST_F(KioskV2StoreRulesTest, ExistenceChecksLookUnderTheRootAccountOnly) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    SetUp();
    ASSERT_TRUE(Import(kind, kind.record, kOtherAccount));

    const Result<RecordOutcome> imported = Import(kind, kind.record);
    ASSERT_TRUE(imported) << imported.error().message();
    EXPECT_EQ(*imported, RecordOutcome::kImported);
    EXPECT_THAT(StoredAccounts(kind), ElementsAre(kOtherAccount, kRoot));

    ExpectTakenAsStored(kind, Import(kind, kind.record));
    ExpectTakenAsStored(kind, Import(kind, With(kind.record, kind.other_identity)));
    EXPECT_THAT(StoredAccounts(kind), ElementsAre(kOtherAccount, kRoot));
  }
}

// The record is already stored, but the lookup fails: logged with the
// store's error, and the record is imported as if nothing were there.
TEST_F(KioskV2StoreRulesTest, AFailingLookupIsLoggedAndTheImportGoesOn) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    SetUp();
    ASSERT_TRUE(Import(kind, kind.record));
    FailNext("find", std::string("pmp_device.") + kind.collection);

    const Result<RecordOutcome> imported = Import(kind, kind.record);
    ASSERT_TRUE(imported) << imported.error().message();
    EXPECT_EQ(*imported, RecordOutcome::kImported);
    EXPECT_THAT(Lines("error", {"error"}),
                ElementsAre(std::string(kind.lookup_failed) + " error=" + kFailedCommandMessage));
    EXPECT_THAT(StoredAccounts(kind), ElementsAre(kRoot, kRoot));
    EXPECT_THAT(Platform(kind.group ? "groups" : "devices"), SizeIs(2));
  }
}

// One write refused: the record fails with its error around the store's,
// the repository logs the refusal, everything written before stays and
// nothing after is written. A rerun imports what was not stored, and skips
// or refuses what was, leaving the missing documents missing.
TEST_F(KioskV2StoreRulesTest, AFailedWriteEndsTheRecordAndWhatWasWrittenBeforeStays) {
  const std::vector<Kind> kinds = Kinds();
  const Kind& qj4_device = kinds[0];
  const Kind& qj5_device = kinds[1];
  const Kind& qj4_group = kinds[2];
  const Kind& qj5_group = kinds[3];
  const std::string store_error = kFailedCommandMessage;
  enum class Rerun { kImports, kTakenAsStored };
  const struct {
    const char* name;
    const Kind& kind;
    std::string refused;  // the insert that fails, "<database>.<collection>"
    std::vector<std::string> errors;
    std::string logged;
    std::map<std::string, std::size_t> counts;  // "<database>.<collection>": documents stored
    Rerun rerun;
  } cases[] = {
      {"QJ4 device", qj4_device, "pmp_device.qj4_devices", {"failed to insert QJ4 instance: " + store_error},
       "Failed to insert QJ4 document",
       {{"pmp_device.qj4_vpacks", 1}, {"pmp_device.qj4_devices", 0}, {"pmp_device.qj4_licenses", 0},
        {"vantor_console.devices", 0}},
       Rerun::kImports},
      {"QJ4 licence", qj4_device, "pmp_device.qj4_licenses",
       {"failed to insert QJ4 license: failed to insert QJ4 license document: " + store_error,
        "failed to insert QJ4 license document: " + store_error},
       "Failed to insert QJ4 license document",
       {{"pmp_device.qj4_vpacks", 1}, {"pmp_device.qj4_devices", 1}, {"pmp_device.qj4_licenses", 0},
        {"vantor_console.devices", 0}},
       Rerun::kTakenAsStored},
      {"QJ4 platform device", qj4_device, "vantor_console.devices", {"failed to insert Vantor device: " + store_error},
       "Failed to insert VX10 device document",
       {{"pmp_device.qj4_vpacks", 1}, {"pmp_device.qj4_devices", 1}, {"pmp_device.qj4_licenses", 1},
        {"vantor_console.devices", 0}},
       Rerun::kTakenAsStored},
      {"QJ5 platform device", qj5_device, "vantor_console.devices", {"failed to insert Vantor device: " + store_error},
       "Failed to insert VX10 device document",
       {{"pmp_device.policies", 1}, {"pmp_device.qj5s", 1}, {"vantor_console.devices", 0}},
       Rerun::kTakenAsStored},
      {"QJ4 group", qj4_group, "pmp_device.qj4_groups", {"failed to insert group: " + store_error},
       "Failed to insert Group qj4 document",
       {{"pmp_device.policies", 1}, {"pmp_device.qj4_vpacks", 1}, {"pmp_device.qj4_groups", 0},
        {"vantor_console.groups", 0}},
       Rerun::kImports},
      {"QJ5 group", qj5_group, "pmp_device.groups", {"failed to insert group: " + store_error},
       "Failed to insert Group qj5 document",
       {{"pmp_device.policies", 1}, {"pmp_device.policy_configurations", 1}, {"pmp_device.groups", 0},
        {"vantor_console.groups", 0}},
       Rerun::kImports},
      {"QJ4 platform group", qj4_group, "vantor_console.groups", {"failed to insert Vantor group: " + store_error},
       "Failed to insert VX10 group document",
       {{"pmp_device.policies", 1}, {"pmp_device.qj4_groups", 1}, {"vantor_console.groups", 0}},
       Rerun::kTakenAsStored},
      {"QJ5 platform group", qj5_group, "vantor_console.groups", {"failed to insert Vantor group: " + store_error},
       "Failed to insert VX10 group document",
       {{"pmp_device.policies", 1}, {"pmp_device.groups", 1}, {"vantor_console.groups", 0}},
       Rerun::kTakenAsStored},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    FailNext("insert", c.refused);

    const Result<RecordOutcome> imported = Import(c.kind, c.kind.record);
    ASSERT_FALSE(imported);
    std::vector<std::string> chain = Chain(imported.error());
    chain.pop_back();  // the store's own error
    EXPECT_EQ(chain, c.errors);
    EXPECT_THAT(Lines("error", {"error"}), ElementsAre(c.logged + " error=" + store_error));
    for (const auto& [where, count] : c.counts) {
      const std::string database = where.substr(0, where.find('.'));
      const std::string collection = where.substr(where.find('.') + 1);
      EXPECT_THAT(database == "pmp_device" ? Kiosk(collection) : Platform(collection), SizeIs(count)) << where;
    }

    const Result<RecordOutcome> rerun = Import(c.kind, c.kind.record);
    if (c.rerun == Rerun::kImports) {
      ASSERT_TRUE(rerun) << rerun.error().message();
      EXPECT_EQ(*rerun, RecordOutcome::kImported);
    } else {
      ExpectTakenAsStored(c.kind, rerun);
      EXPECT_THAT(c.kind.group ? Platform("groups") : Platform("devices"), SizeIs(0)) << "not made by the rerun";
    }
  }
}

}  // namespace
}  // namespace kiosk_v2
