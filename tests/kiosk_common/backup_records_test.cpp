// Kiosk and kiosk group records read from inventory records: every key, keys
// in another letter case, empty values, strict types, and the inherit flag.

#include "vx8importer/product/kiosk_common/backup_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "inventory_record.h"
#include "kiosk_samples.h"

namespace kiosk_common {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Optional;
using scanningtest::InventoryRecord;

TEST(NewVX8KioskTest, ReadsEveryKeyOfTheRecord) {
  Result<VX8Kiosk> read = NewVX8Kiosk(InventoryRecord(kiosktest::kKioskRecord));
  // Stops the test on a failed read, so the dereference below has a value to refer to.
  ASSERT_TRUE(read) << read.error().message();
  const VX8Kiosk& kiosk = *read;
  EXPECT_EQ(kiosk.ID, "k-0001");
  EXPECT_EQ(kiosk.Name, "lobby-kiosk-01");
  EXPECT_EQ(kiosk.URL, "https://lobby-kiosk-01:9443");
  // Settings may be absent, which is not the same as empty, so its presence is asserted before the
  // size is read.
  ASSERT_TRUE(kiosk.Settings);
  ASSERT_EQ(kiosk.Settings->size(), 1u);
  EXPECT_EQ((*kiosk.Settings)[0].Path, "kiosk/scan.json");
  // The data stays the text found in the record; reading a record does not parse it.
  EXPECT_EQ((*kiosk.Settings)[0].Data, R"({"mode":"fast"})");
  EXPECT_EQ((*kiosk.Settings)[0].SHA256, "ab12cd");
  EXPECT_EQ(kiosk.SettingsStatus, "APPLIED");
  EXPECT_EQ(kiosk.SettingsType, "BY_GROUP");
  EXPECT_EQ(kiosk.SettingsVersion, "3");
  EXPECT_EQ(kiosk.Version, "4.1.0");
  EXPECT_TRUE(kiosk.VpackEnabled);
  EXPECT_EQ(kiosk.DeploymentID, "DEP-K-1");
  EXPECT_EQ(kiosk.ProductType, "KIOSK");
  EXPECT_EQ(kiosk.Status, "online");
  EXPECT_EQ(kiosk.IP, "203.0.113.7");
  // The three times differ from each other, so a mix-up between enrolment, last report and last
  // seen would show.
  EXPECT_EQ(kiosk.EnrolledAt, 1700000000123);
  EXPECT_EQ(kiosk.LastReported, 1700000300456);
  EXPECT_EQ(kiosk.LastSeen, 1700000600789);
  ASSERT_TRUE(kiosk.License);
  // The licence has a deployment identifier of its own, different from the kiosk's DEP-K-1 above.
  EXPECT_EQ(kiosk.License->DeploymentID, "LIC-DEP-1");
  EXPECT_EQ(kiosk.License->Expiration, 1767225600000);
  EXPECT_EQ(kiosk.License->LicenseType, "subscription");
  EXPECT_EQ(kiosk.License->ProductName, "Kiosk Pro");
  EXPECT_THAT(kiosk.License->LicensedEngines, Optional(ElementsAre("av", "dlp")));
  EXPECT_EQ(kiosk.License->ProductId, "PROD-7");
  EXPECT_EQ(kiosk.License->MaxDeviceCount, 25);
  EXPECT_EQ(kiosk.GroupID, "grp-lobby");
  EXPECT_EQ(kiosk.AccountID, "backup-account");
  EXPECT_TRUE(kiosk.IsReported);
  EXPECT_EQ(kiosk.ApiKey, "kiosk-api-key-5ec2e7");
  EXPECT_EQ(kiosk.VpackVersion, "2025.2.1");
  EXPECT_TRUE(kiosk.IsApplied);
  EXPECT_EQ(kiosk.StatusCode, 2);
  EXPECT_THAT(kiosk.StatusMessages, Optional(ElementsAre("disk almost full")));
  EXPECT_EQ(kiosk.ConfigVersion.Major, 1);
  EXPECT_EQ(kiosk.ConfigVersion.Minor, 2);
  EXPECT_EQ(kiosk.ConfigVersion.Revision, 3);
  EXPECT_TRUE(kiosk.IsOutdatedConfig);
  EXPECT_EQ(kiosk.HardwareInfo.DiskUsageMb, 51200);
  // Larger than 2147483647, the top of a signed 32-bit integer, so the field has to be wider than
  // that.
  EXPECT_EQ(kiosk.HardwareInfo.DiskTotalSpaceMb, 3000000000);
  EXPECT_TRUE(kiosk.IsCustomizedFromInstance);
}

// Inventory records are read in byte order, upper case first: "DEPLOYMENTID"
// comes before "deploymentId", "deploymentid" after it. The exact key wins
// either way, and the other spelling, skipped, fails nothing.
TEST(NewVX8KioskTest, MatchesKeysRegardlessOfLetterCaseButAnExactKeyWins) {
  const struct {
    const char* name;
    const char* json;
    const char* deployment;
    std::int64_t enrolled_at;
    const char* product_name;
    std::int64_t disk_total;
  } cases[] = {
      {"other spellings alone", R"({"DeploymentID": "other", "ENROLLEDAT": 12, "License": {"PRODUCTNAME": "other"},
                                    "HardwareInfo": {"DiskTotalSpaceMB": 56}})",
       "other", 12, "other", 56},
      {"other spellings before the exact keys",
       R"({"DEPLOYMENTID": "other", "deploymentId": "exact", "ENROLLEDAT": "12", "enrolledAt": 34,
           "license": {"PRODUCTNAME": "other", "productName": "exact"}})",
       "exact", 34, "exact", 0},
      {"other spellings after the exact keys",
       R"({"deploymentId": "exact", "deploymentid": "other", "enrolledAt": 34, "enrolledat": "12",
           "license": {"productName": "exact", "productname": "other"}})",
       "exact", 34, "exact", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<VX8Kiosk> kiosk = NewVX8Kiosk(InventoryRecord(c.json));
    ASSERT_TRUE(kiosk) << kiosk.error().message();
    EXPECT_EQ(kiosk->DeploymentID, c.deployment);
    EXPECT_EQ(kiosk->EnrolledAt, c.enrolled_at);
    ASSERT_TRUE(kiosk->License);
    EXPECT_EQ(kiosk->License->ProductName, c.product_name);
    EXPECT_EQ(kiosk->HardwareInfo.DiskTotalSpaceMb, c.disk_total);
  }
}

TEST(NewVX8KioskTest, NullOrMissingValuesLeaveFieldsEmptyAndAnEmptyLicenceIsStillALicence) {
  // Covers null for a text, an object and a list, and a key the reader does not know, whose value
  // is passed over without an error.
  Result<VX8Kiosk> kiosk = NewVX8Kiosk(InventoryRecord(
      R"({"name": null, "license": null, "settings": null, "statusMessages": [], "hardwareInfo": null,
          "unknownKey": {"anything": [1, 2]}})"));
  ASSERT_TRUE(kiosk) << kiosk.error().message();
  EXPECT_EQ(kiosk->Name, "");
  EXPECT_FALSE(kiosk->License);
  EXPECT_FALSE(kiosk->Settings);
  // The hardware figures are held directly and not as an optional, so null leaves them at zero.
  EXPECT_EQ(kiosk->HardwareInfo.DiskUsageMb, 0);
  // An empty list stays a list: it is stored as [] rather than null.
  EXPECT_THAT(kiosk->StatusMessages, Optional(IsEmpty()));

  Result<VX8Kiosk> empty_licence = NewVX8Kiosk(InventoryRecord(R"({"license": {}})"));
  ASSERT_TRUE(empty_licence) << empty_licence.error().message();
  // The licence is present because the key held an object, while its engine list is absent because
  // nothing in that object named it.
  ASSERT_TRUE(empty_licence->License);
  EXPECT_FALSE(empty_licence->License->LicensedEngines);
}

struct BadRecord {
  // Becomes part of the test's name, so it may hold only letters and digits.
  const char* name;
  const char* json;
  const char* error;
};

// GoogleTest finds this through the parameter's namespace and uses it to describe a case;
// otherwise it would fall back to its generic output for a struct.
void PrintTo(const BadRecord& c, std::ostream* out) { *out << c.name; }

class BadKioskRecordTest : public ::testing::TestWithParam<BadRecord> {};

TEST_P(BadKioskRecordTest, FailsWithTheReadersMessageNamingTheKeyNotTheValue) {
  Result<VX8Kiosk> kiosk = NewVX8Kiosk(InventoryRecord(GetParam().json));
  ASSERT_FALSE(kiosk);
  // The whole message is compared, so a change in wording, field path or type name fails the case.
  EXPECT_EQ(kiosk.error().message(), GetParam().error);
  // This counts most for TextForATime, whose record holds a valid key next to the field that
  // fails.
  EXPECT_THAT(kiosk.error().message(), Not(HasSubstr("kiosk-api-key-5ec2e7")));
}

// The messages follow one pattern: the struct that holds the field, then the path of keys from the
// top, then the type wanted. A bad maxDeviceCount inside license gives
// "VX8KioskLicense.license.maxDeviceCount". List positions are left out, so the first setting's
// path is "settings.path". The number itself is quoted only where a number was wanted but does not
// fit, as with 1.5 for an int.
INSTANTIATE_TEST_SUITE_P(
    Values, BadKioskRecordTest,
    ::testing::Values(
        BadRecord{"TextForATime", R"({"apiKey": "kiosk-api-key-5ec2e7", "enrolledAt": "123"})",
                  "json: cannot unmarshal string into Go struct field VX8Kiosk.enrolledAt of type int64"},
        BadRecord{"FractionForAnInt", R"({"statusCode": 1.5})",
                  "json: cannot unmarshal number 1.5 into Go struct field VX8Kiosk.statusCode of type int"},
        BadRecord{"NumberForTheSecret", R"({"apiKey": 7})",
                  "json: cannot unmarshal number into Go struct field VX8Kiosk.apiKey of type string"},
        BadRecord{"TextForALicenceCount", R"({"license": {"maxDeviceCount": "25"}})",
                  "json: cannot unmarshal string into Go struct field VX8KioskLicense.license.maxDeviceCount of type "
                  "int"},
        BadRecord{"TextForALicence", R"({"license": "none"})",
                  "json: cannot unmarshal string into Go struct field VX8Kiosk.license of type VX8KioskLicense"},
        BadRecord{"NumberForAnEngine", R"({"license": {"licensedEngines": ["av", 3]}})",
                  "json: cannot unmarshal number into Go struct field VX8KioskLicense.license.licensedEngines of "
                  "type string"},
        BadRecord{"NumberForASettingPath", R"({"settings": [{"path": 1}]})",
                  "json: cannot unmarshal number into Go struct field VX8KioskSetting.settings.path of type string"},
        BadRecord{"TextForADiskFigure", R"({"hardwareInfo": {"diskUsageMb": "1"}})",
                  "json: cannot unmarshal string into Go struct field VX8KioskHardwareInfo.hardwareInfo.diskUsageMb "
                  "of type int"},
        BadRecord{"ListForAName", R"({"name": ["a"]})",
                  "json: cannot unmarshal array into Go struct field VX8Kiosk.name of type string"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(NewVX8GroupTest, ReadsEveryKeyOfTheRecord) {
  Result<VX8Group> group = NewVX8Group(InventoryRecord(kiosktest::kGroupRecord));
  ASSERT_TRUE(group) << group.error().message();
  EXPECT_EQ(group->ID, "grp-lobby");
  EXPECT_EQ(group->Name, "Lobby");
  EXPECT_EQ(group->Description, "Front desk kiosks");
  EXPECT_TRUE(group->IsDefault);
  EXPECT_EQ(group->ProductType, "QJ5");
  ASSERT_TRUE(group->Settings);
  ASSERT_EQ(group->Settings->size(), 1u);
  // Two characters of text, not an empty object: group settings are read the same way as a
  // kiosk's.
  EXPECT_EQ((*group->Settings)[0].Data, "{}");
  EXPECT_EQ(group->ProductVersion, "5.0.1");
  EXPECT_EQ(group->AccountID, "backup-account");
  EXPECT_EQ(group->LastUpdate, 1700001000000);
  EXPECT_EQ(group->SettingsVersion, "4");
  EXPECT_EQ(group->VpackVersion, "2025.2.1");
  EXPECT_EQ(group->ConfigVersion.Major, 2);
  EXPECT_EQ(group->ConfigVersion.Revision, 1);
}

TEST(NewVX8GroupTest, ReadsTheIdentifierInAnyLetterCaseAndRefusesATextTime) {
  // "_ID" matches the key "_id", and the negative time is kept as it is, since reading applies no
  // range check.
  Result<VX8Group> group = NewVX8Group(InventoryRecord(R"({"_ID": "grp-9", "LastUpdate": -5})"));
  ASSERT_TRUE(group) << group.error().message();
  EXPECT_EQ(group->ID, "grp-9");
  EXPECT_EQ(group->LastUpdate, -5);

  // The digits would fit the field, but a quoted number is not converted.
  Result<VX8Group> refused = NewVX8Group(InventoryRecord(R"({"lastUpdate": "1700001000000"})"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "json: cannot unmarshal string into Go struct field VX8Group.lastUpdate of type int64");
}

TEST(NewVX8GroupTest, AnExactKeyWinsOverAnotherSpellingBeforeOrAfterIt) {
  for (const char* json : {R"({"_ID": "other", "_id": "exact", "LASTUPDATE": "text", "lastUpdate": 7})",
                           R"({"_id": "exact", "lastUpdate": 7, "lastupdate": "text"})"}) {
    SCOPED_TRACE(json);
    Result<VX8Group> group = NewVX8Group(InventoryRecord(json));
    ASSERT_TRUE(group) << group.error().message();
    EXPECT_EQ(group->ID, "exact");
    EXPECT_EQ(group->LastUpdate, 7);
  }
}

// One pair of status and type with the expected answer.
struct InheritCase {
  const char* name;
  const char* settings_status;
  const char* settings_type;
  bool inherits;
};

// Needed separately from the one for BadRecord, since the overload is chosen by the parameter's
// type.
void PrintTo(const InheritCase& c, std::ostream* out) { *out << c.name; }

class InheritsGroupPolicyTest : public ::testing::TestWithParam<InheritCase> {};

TEST_P(InheritsGroupPolicyTest, OnlySettingsAppliedByTheGroupAreInherited) {
  // Only the two fields under test are set; the rest of the kiosk keeps its default values.
  VX8Kiosk kiosk;
  kiosk.SettingsStatus = GetParam().settings_status;
  kiosk.SettingsType = GetParam().settings_type;
  EXPECT_EQ(InheritsGroupPolicy(kiosk), GetParam().inherits);
}

// Unlike the record's keys, these values are compared with their letter case. The first row is the
// only one that inherits, and each of the next four changes just one of its two values, so both
// conditions are tested on their own.
INSTANTIATE_TEST_SUITE_P(Flags, InheritsGroupPolicyTest,
                         ::testing::Values(InheritCase{"AppliedByGroup", "APPLIED", "BY_GROUP", true},
                                           InheritCase{"StatusInLowerCase", "applied", "BY_GROUP", false},
                                           InheritCase{"TypeInLowerCase", "APPLIED", "by_group", false},
                                           InheritCase{"AppliedByInstance", "APPLIED", "BY_INSTANCE", false},
                                           InheritCase{"PendingByGroup", "PENDING", "BY_GROUP", false},
                                           InheritCase{"Unset", "", "", false}),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace kiosk_common
