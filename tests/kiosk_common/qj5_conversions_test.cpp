// The QJ5 device and the group form that both generations share, stored key
// by key with their types, and the platform inventory's device and group.

#include "vx8importer/product/kiosk_common/conversions.h"

#include <gtest/gtest.h>

#include "inventory_record.h"
#include "kiosk_samples.h"
#include "stored_form.h"
#include "vx8importer/product/kiosk_common/backup_records.h"

namespace kiosk_common {
namespace {

using kiosktest::Date;
using kiosktest::StoredForm;
using nlohmann::ordered_json;
using scanningtest::InventoryRecord;

// After a failed read the test is marked as failed but goes on with an empty record, so the
// missing value is not dereferenced.
VX8Kiosk ReadKiosk(const char* json) {
  Result<VX8Kiosk> kiosk = NewVX8Kiosk(InventoryRecord(json));
  EXPECT_TRUE(kiosk) << kiosk.error().message();
  return kiosk ? *kiosk : VX8Kiosk{};
}

// Handles a failed read as ReadKiosk does, with an empty group in place of the missing one.
VX8Group ReadGroup(const char* json) {
  Result<VX8Group> group = NewVX8Group(InventoryRecord(json));
  EXPECT_TRUE(group) << group.error().message();
  return group ? *group : VX8Group{};
}

// What the device importer does before storing: stamp the root account and
// the instance policy.
VX10QJ5 StampedQJ5(const char* json) {
  // The conversion sees just the backup record, which knows neither the target's root account nor
  // the new policy. Both fields are filled in afterwards with fixed values that the expectations
  // can spell out.
  VX10QJ5 device = ToVX10QJ5(ReadKiosk(json));
  device.AccountID = "root-account";
  device.InstancePolicyID = "policy-1";
  return device;
}

// The date-time written where no time is known, as in `public_ip.time`. It is not Date(0), which
// is a real time in 1970; the bare kiosk below has both in one document.
const ordered_json kZeroTime = Date(document::DateTime::kZeroUnixMilli);
const ordered_json kLongZero = {{"$numberLong", "0"}};

// The kiosk's one name fills both `host_name` and `device_name`. `diskTotalSpaceMB` takes its
// integer width from its value: 3000000000 is beyond the 32-bit limit of 2147483647 and becomes a
// $numberLong, while the 0 of the bare kiosk below is a $numberInt. The counters are $numberLong
// even at zero.
TEST(ToVX10QJ5Test, StoresEveryKeyInOrderWithItsType) {
  const ordered_json expected = {
      {"device_id", "DEP-K-1"},
      {"group_id", "grp-lobby"},
      {"host_name", "lobby-kiosk-01"},
      {"device_name", "lobby-kiosk-01"},
      {"modelID", ""},
      {"HardwareVersionID", ""},
      {"agent_version", "4.1.0"},
      {"device_type", "qj5"},
      {"product_type", "QJ5"},
      {"account_id", "root-account"},
      {"first_seen", Date(1700000000123)},
      {"last_seen", Date(1700000600789)},
      {"last_report", Date(1700000300456)},
      {"public_ip", {{"ip", "203.0.113.7"}, {"time", kZeroTime}}},
      {"total_infected", kLongZero},
      {"total_threats", kLongZero},
      {"total_files_scanned", kLongZero},
      {"total_files_processed", kLongZero},
      {"reported_time", kLongZero},
      {"total_skipped", kLongZero},
      {"total_vul", kLongZero},
      {"instancePolicyID", "policy-1"},
      // Only the expiry, kept as the backup's ms time.
      {"license",
       {{"licenseID", ""}, {"content", ""}, {"expiredAt", {{"$numberLong", "1767225600000"}}}, {"hash", ""}}},
      {"inheritPolicySettings", true},
      {"status",
       {{"systemStatus",
         {{"health", {{"$numberInt", "2"}}},
          {"statusMessage", {"disk almost full"}},
          {"diskUsageMB", {{"$numberInt", "51200"}}},
          {"diskTotalSpaceMB", {{"$numberLong", "3000000000"}}}}}}},
      {"tags", nullptr},
  };
  EXPECT_EQ(StoredForm(StampedQJ5(kiosktest::kKioskRecord)), expected);
}

// Leaving out and writing empty are separate rules. `statusMessage` and `diskUsageMB` disappear
// when empty, but strings stay as "", a null licence still gives the whole licence object with
// expiry 0, and `tags` is written as null. An enrolment at -1 is kept as one millisecond before
// 1970.
TEST(ToVX10QJ5Test, ABareKioskLeavesOutEmptyMessagesAndDiskUsageButWritesTimeZero) {
  const ordered_json expected = {
      {"device_id", "DEP-Q-2"},
      {"group_id", ""},
      {"host_name", ""},
      {"device_name", ""},
      {"modelID", ""},
      {"HardwareVersionID", ""},
      {"agent_version", ""},
      {"device_type", "qj5"},
      {"product_type", "QJ5"},
      {"account_id", "root-account"},
      {"first_seen", Date(-1)},
      {"last_seen", Date(0)},
      {"last_report", Date(0)},  // 1970 is a time like any other, not an empty one
      {"public_ip", {{"ip", ""}, {"time", kZeroTime}}},
      {"total_infected", kLongZero},
      {"total_threats", kLongZero},
      {"total_files_scanned", kLongZero},
      {"total_files_processed", kLongZero},
      {"reported_time", kLongZero},
      {"total_skipped", kLongZero},
      {"total_vul", kLongZero},
      {"instancePolicyID", "policy-1"},
      {"license", {{"licenseID", ""}, {"content", ""}, {"expiredAt", kLongZero}, {"hash", ""}}},
      {"inheritPolicySettings", false},
      {"status", {{"systemStatus", {{"health", {{"$numberInt", "0"}}}, {"diskTotalSpaceMB", {{"$numberInt", "0"}}}}}}},
      {"tags", nullptr},
  };
  EXPECT_EQ(StoredForm(StampedQJ5(R"({"deploymentId": "DEP-Q-2", "enrolledAt": -1, "license": null})")), expected);
}

// The platform form is derived from the stored device, not from the backup, so the stamped account
// comes along. Types change on the way: dates become plain $numberLong milliseconds, the health
// code 2 becomes the text "2", and the public address is stored under `localIP`.
TEST(ToVantorDeviceTest, DescribesTheStoredQJ5DeviceForThePlatform) {
  const ordered_json expected = {
      {"account_id", "root-account"},
      {"deviceID", "DEP-K-1"},
      {"deviceName", "lobby-kiosk-01"},
      {"deviceType", "qj5"},
      {"productType", "QJ5"},
      {"groupID", "grp-lobby"},
      {"version", "4.1.0"},
      {"localIP", "203.0.113.7"},
      {"lastSeen", {{"$numberLong", "1700000600789"}}},
      {"lastReport", {{"$numberLong", "1700000300456"}}},
      {"healthStatus", "2"},
      {"healthStatusMessage", {"disk almost full"}},
      {"tags", nullptr},
  };
  EXPECT_EQ(StoredForm(ToVantorDevice(StampedQJ5(kiosktest::kKioskRecord))), expected);
}

// Here empty strings are dropped, unlike in the `qj5s` document, so name, group, version and
// address are all missing. Just zero counts as an absent time: -1500 is kept, while a
// `lastReported` of 0 is left out. A null `tags` is still written.
TEST(ToVantorDeviceTest, TimesOfZeroAndAbsentMessagesAreLeftOutButANegativeHealthIsText) {
  const ordered_json expected = {
      {"account_id", "root-account"},
      {"deviceID", "DEP-Q-3"},
      {"deviceType", "qj5"},
      {"productType", "QJ5"},
      {"lastSeen", {{"$numberLong", "-1500"}}},
      {"healthStatus", "-1"},
      {"tags", nullptr},
  };
  EXPECT_EQ(StoredForm(ToVantorDevice(StampedQJ5(
                R"({"deploymentId": "DEP-Q-3", "lastSeen": -1500, "lastReported": 0, "statusCode": -1})"))),
            expected);
}

TEST(ToVX10Qj5GroupTest, StoresTheGroupNeverAsDefaultWithItsTimeTwice) {
  // The backup has a single `lastUpdate`, which becomes both the creation and the update time.
  // Account and policy are left for the caller to stamp, as with devices.
  VX10QJ5Group group = ToVX10Qj5Group(ReadGroup(kiosktest::kGroupRecord));
  group.AccountId = "root-account";
  group.PolicyId = "policy-7";
  const ordered_json expected = {
      {"createdAt", Date(1700001000000)},
      {"updatedAt", Date(1700001000000)},
      {"groupId", "grp-lobby"},
      {"name", "Lobby"},
      {"desc", "Front desk kiosks"},
      {"accountId", "root-account"},
      {"productType", "QJ5"},
      {"policyId", "policy-7"},
      {"isDefault", false},
  };
  EXPECT_EQ(StoredForm(group), expected);

  // The platform group is built from the stamped group and so repeats its account and policy. Its
  // one time is a number of milliseconds, where the stored group has dates.
  const ordered_json platform = {
      {"account_id", "root-account"},
      {"groupID", "grp-lobby"},
      {"groupName", "Lobby"},
      {"isDefault", false},
      {"description", "Front desk kiosks"},
      {"productType", "QJ5"},
      {"policyID", "policy-7"},
      {"lastUpdated", {{"$numberLong", "1700001000000"}}},
  };
  EXPECT_EQ(StoredForm(ToVantorGroup(group)), platform);
}

// The product type is copied without a check, so "KIOSK" passes through a conversion named for
// QJ5. The time -86400000 is exactly one day before 1970 and must keep its sign through both
// conversions.
TEST(ToVX10Qj5GroupTest, CopiesAnyProductTypeAndTimesBefore1970) {
  // Older targets keep groups of both models in this form.
  const VX10QJ5Group group =
      ToVX10Qj5Group(ReadGroup(R"({"_id": "g", "productType": "KIOSK", "lastUpdate": -86400000})"));
  EXPECT_EQ(group.ProductType, "KIOSK");
  EXPECT_EQ(group.CreatedAt, document::DateTime::FromUnixMilli(-86400000));
  const vantor::Group platform = ToVantorGroup(group);
  EXPECT_EQ(platform.ProductType, "KIOSK");
  EXPECT_EQ(platform.LastUpdated, -86400000);
  // No policy was stamped on this group, so the platform group has an empty policy identifier
  // rather than a made-up one.
  EXPECT_EQ(platform.PolicyID, "");
  EXPECT_FALSE(platform.ID);
}

}  // namespace
}  // namespace kiosk_common
