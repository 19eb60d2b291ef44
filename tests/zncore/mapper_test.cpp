// The Core service's conversions: backup records read from inventory records,
// stored records made from them, and the platform inventory's records.

#include "vx8importer/product/scanning/mapper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "inventory_record.h"
#include "sample_records.h"
#include "vx8importer/product/scanning/errors.h"
#include "vx8importer/product/zncore/importer.h"

namespace scanning {
namespace {

using ::testing::ElementsAre;
using scanningtest::InventoryRecord;

// Follows backup records through the conversions that turn them into stored and platform records.
// JSON text goes through InventoryRecord, which makes every number a double, then through
// NewVx8Instance or NewVX8Group into a backup struct. From that struct ToVx10Instance,
// ToVx10License, ToVx10Group and ToGroupPolicy make stored records, and ToServiceInstance and
// ToServiceGroup turn the stored instance and group into platform records. The converters reading
// a backup struct return a Result, which must be tested before it is dereferenced; the two
// platform converters return plain values. Tests share no mutable state, and Id dereferences its
// parse unchecked, so it needs a valid 24-digit hex literal.
document::ObjectId Id(std::string_view hex) { return *document::ObjectId::FromHex(hex); }

// The account is overwritten after reading because the record itself says "backup-account" and the
// converters take the owner from the struct. Expecting "root-account" later therefore shows that
// the replaced value is the one carried on. The check is EXPECT_TRUE because ASSERT_TRUE returns
// void on failure and cannot be used in a function that returns a value.
Vx8Instance SampleInstance() {
  Result<Vx8Instance> instance = NewVx8Instance(InventoryRecord(scanningtest::kInstanceWithLicense));
  EXPECT_TRUE(instance) << instance.error().message();
  instance->AccountID = "root-account";
  return *instance;
}

TEST(ReadBackupInstanceTest, ReadsEveryKeyOfTheRecord) {
  Result<Vx8Instance> read = NewVx8Instance(InventoryRecord(scanningtest::kInstanceWithLicense));
  ASSERT_TRUE(read) << read.error().message();
  const Vx8Instance& instance = *read;
  EXPECT_EQ(instance.ID, "5f1a2b3c4d5e6f7a8b9c0d1e");
  EXPECT_EQ(instance.Name, "core-east");
  EXPECT_EQ(instance.URL, "https://core-east:8008");
  ASSERT_TRUE(instance.Settings);
  // The size is asserted, not merely expected, because indexing element 1 of a shorter list would
  // be undefined behaviour.
  ASSERT_EQ(instance.Settings->size(), 2u);
  EXPECT_EQ((*instance.Settings)[1].Path, "scan/limits.json");
  EXPECT_EQ((*instance.Settings)[1].Data, "e30=");
  EXPECT_EQ((*instance.Settings)[1].Sha256, "44136f");
  EXPECT_EQ(instance.SettingsStatus, "APPLIED");
  EXPECT_EQ(instance.SettingsType, "BY_GROUP");
  EXPECT_EQ(instance.SettingsVersion, "7");
  EXPECT_EQ(instance.Version, "5.2.0");
  EXPECT_TRUE(instance.VpackEnabled);
  EXPECT_EQ(instance.DeploymentID, "DEP-EAST-1");
  EXPECT_EQ(instance.ProductType, "ZNCORE");
  EXPECT_EQ(instance.Status, "connected");
  EXPECT_EQ(instance.IP, "10.0.0.5");
  // The three times lie 300000 apart, so two swapped fields would show up. They are far beyond 32
  // bits and reach the reader as doubles, which hold whole numbers exactly up to 2^53, so they
  // must come back without rounding.
  EXPECT_EQ(instance.EnrolledAt, 1700000000000);
  EXPECT_EQ(instance.LastReported, 1700000300000);
  EXPECT_EQ(instance.LastSeen, 1700000600000);
  EXPECT_EQ(instance.GroupID, "6a1b2c3d4e5f6a7b8c9d0e1f");
  // Reading keeps the account written in the backup; putting another owner in its place is left to
  // the caller.
  EXPECT_EQ(instance.AccountID, "backup-account");
  EXPECT_TRUE(instance.IsReported);
  EXPECT_EQ(instance.APIKey, "instance-access-key-0f3c");
  EXPECT_EQ(instance.VpackVersion, "2024.1.7");
  EXPECT_TRUE(instance.IsApplied);
  EXPECT_EQ(instance.StatusCode, 501);
  EXPECT_EQ(instance.Config.Major, 1);
  EXPECT_EQ(instance.Config.Minor, 2);
  EXPECT_EQ(instance.Config.Revision, 3);
  EXPECT_TRUE(instance.IsOutdatedConfig);
  EXPECT_EQ(instance.Platform, "linux");
  EXPECT_TRUE(instance.IsCustomizedFromInstance);
  ASSERT_TRUE(instance.LicenseInfo);
  // The licence object has a deployment id of its own, different from the instance's "DEP-EAST-1".
  // Keeping the two apart here is what lets the ToVx10License test tell which of them ends up in
  // the stored licence.
  EXPECT_EQ(instance.LicenseInfo->DeploymentID, "DEP-FROM-LICENSE");
  EXPECT_EQ(instance.LicenseInfo->Expiration, 1893456000);
  EXPECT_EQ(instance.LicenseInfo->LicenseType, "subscription");
  EXPECT_EQ(instance.LicenseInfo->ProductName, "Core Scanning");
  // The Optional matcher requires the list to be present before it compares the elements, and
  // ElementsAre also fixes their order.
  EXPECT_THAT(instance.LicenseInfo->LicensedEngines, ::testing::Optional(ElementsAre("av", "dlp")));
  EXPECT_EQ(instance.LicenseInfo->ProductID, "PROD-9");
  EXPECT_EQ(instance.LicenseInfo->MaxDeviceCount, 25);
  EXPECT_THAT(instance.StatusMessages, ::testing::Optional(ElementsAre("disk almost full", "engine update pending")));
}

// Each key appears in one spelling only, so no exact key competes with it. Upper, lower and mixed
// case are tried at the top level, inside the licence and inside a list element, since a reader
// could fold case at one depth and not at another.
TEST(ReadBackupInstanceTest, MatchesKeysRegardlessOfLetterCase) {
  Result<Vx8Instance> instance = NewVx8Instance(InventoryRecord(R"({
    "ID": "5f1a2b3c4d5e6f7a8b9c0d1e", "DEPLOYMENTID": "DEP-1", "StatusCode": 503, "lastseen": 12,
    "License": {"MaxDeviceCount": 4, "licensedengines": ["av"]},
    "Settings": [{"PATH": "p", "Data": "d", "SHA256": "s"}]})"));
  ASSERT_TRUE(instance) << instance.error().message();
  EXPECT_EQ(instance->ID, "5f1a2b3c4d5e6f7a8b9c0d1e");
  EXPECT_EQ(instance->DeploymentID, "DEP-1");
  EXPECT_EQ(instance->StatusCode, 503);
  EXPECT_EQ(instance->LastSeen, 12);
  ASSERT_TRUE(instance->LicenseInfo);
  EXPECT_EQ(instance->LicenseInfo->MaxDeviceCount, 4);
  EXPECT_THAT(instance->LicenseInfo->LicensedEngines, ::testing::Optional(ElementsAre("av")));
  ASSERT_TRUE(instance->Settings);
  EXPECT_EQ((*instance->Settings)[0].Path, "p");
  EXPECT_EQ((*instance->Settings)[0].Data, "d");
  EXPECT_EQ((*instance->Settings)[0].Sha256, "s");
}

// In byte order, upper case first: the other spelling before and after the
// exact key, at the top and inside the licence. The exact key wins; the other
// one is skipped unread, so its wrong kind fails nothing.
TEST(ReadBackupInstanceTest, AnExactKeyWinsOverAnotherSpellingBeforeOrAfterIt) {
  // The JSON library sorts object keys by byte, and "I" comes before "i", so "DEPLOYMENTID" is met
  // before "deploymentId" and "deploymentid" after it. The first record fails a reader that keeps
  // the first match, the second one that lets a later match overwrite. In the first record the
  // whole "LICENSE" object with its count of 1 loses to "license", whose exact key gives 4.
  for (const char* json :
       {R"({"DEPLOYMENTID": "other", "deploymentId": "exact", "LICENSE": {"maxDeviceCount": 1},
            "license": {"MAXDEVICECOUNT": "text", "maxDeviceCount": 4}})",
        R"({"deploymentId": "exact", "deploymentid": "other", "license": {"maxDeviceCount": 4, "maxdevicecount": 1}})"}) {
    // Adds the record to any failure message in this pass, since both passes fail on the same
    // source lines.
    SCOPED_TRACE(json);
    Result<Vx8Instance> instance = NewVx8Instance(InventoryRecord(json));
    ASSERT_TRUE(instance) << instance.error().message();
    EXPECT_EQ(instance->DeploymentID, "exact");
    ASSERT_TRUE(instance->LicenseInfo);
    EXPECT_EQ(instance->LicenseInfo->MaxDeviceCount, 4);
  }
}

// Covers both ways a value can be lacking: the id, licence and settings are null, while the keys
// behind VpackEnabled and StatusCode do not occur at all. Either way the read succeeds and leaves
// the field's default: empty text, no value, false or 0.
TEST(ReadBackupInstanceTest, NullOrMissingValuesLeaveFieldsEmpty) {
  Result<Vx8Instance> instance = NewVx8Instance(InventoryRecord(
      R"({"id": null, "license": null, "settings": null, "statusMessages": [], "configVersion": null})"));
  ASSERT_TRUE(instance) << instance.error().message();
  EXPECT_EQ(instance->ID, "");
  EXPECT_FALSE(instance->LicenseInfo);
  EXPECT_FALSE(instance->Settings);
  EXPECT_FALSE(instance->VpackEnabled);
  EXPECT_EQ(instance->StatusCode, 0);
  // An empty list is kept as a list: it is stored as [] rather than null.
  EXPECT_THAT(instance->StatusMessages, ::testing::Optional(::testing::IsEmpty()));
}

// One refused record. The name becomes part of the test's name, so it must be unique in the list
// and hold only letters, digits and underscores; the error is the complete expected message, not a
// fragment.
struct BadRecord {
  const char* name;
  const char* json;
  const char* error;
};

// Holds no state of its own; it exists so that TEST_P can reach the current BadRecord through
// GetParam.
class BadBackupRecordTest : public ::testing::TestWithParam<BadRecord> {};

// A single bad value yields an error instead of an instance with the remaining fields filled in.
TEST_P(BadBackupRecordTest, FailsTheWholeRecordWithTheDecodersError) {
  Result<Vx8Instance> instance = NewVx8Instance(InventoryRecord(GetParam().json));
  ASSERT_FALSE(instance);
  EXPECT_EQ(instance.error().message(), GetParam().error);
}

// The expected texts follow the wording of Go's encoding/json. A number of the right kind that
// does not fit is quoted in plain digits, although it was held as a double: 2147483648 is one
// above the int32 maximum of 2147483647, and 1.5 is refused rather than cut to 1. A value of the
// wrong kind is named by kind alone, as in "number into". For a nested field the message starts
// with the inner type and then gives the key path from the top, "License.license.maxDeviceCount".
INSTANTIATE_TEST_SUITE_P(
    Values, BadBackupRecordTest,
    ::testing::Values(
        BadRecord{"StatusCodeBeyond32Bits", R"({"statusCode": 3000000000})",
                  "json: cannot unmarshal number 3000000000 into Go struct field Vx8Instance.statusCode of type int32"},
        BadRecord{"FractionForAnInteger", R"({"lastSeen": 1.5})",
                  "json: cannot unmarshal number 1.5 into Go struct field Vx8Instance.lastSeen of type int64"},
        BadRecord{"TextForANumber", R"({"enrolledAt": "1700000000000"})",
                  "json: cannot unmarshal string into Go struct field Vx8Instance.enrolledAt of type int64"},
        BadRecord{"NumberForText", R"({"id": 5})",
                  "json: cannot unmarshal number into Go struct field Vx8Instance.id of type string"},
        BadRecord{"LicenceCountBeyond32Bits", R"({"license": {"maxDeviceCount": 2147483648}})",
                  "json: cannot unmarshal number 2147483648 into Go struct field License.license.maxDeviceCount of "
                  "type int32"},
        BadRecord{"SettingsNotAList", R"({"settings": {"path": "p"}})",
                  "json: cannot unmarshal object into Go struct field Vx8Instance.settings of type []Setting"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(ReadBackupGroupTest, ReadsEveryKeyOfTheRecord) {
  Result<Vx8Group> group = NewVX8Group(InventoryRecord(scanningtest::kGroupWithSettings));
  ASSERT_TRUE(group) << group.error().message();
  // The id stays text exactly as written, upper case included. It is parsed only when a stored
  // record is made, so a malformed id passes this stage and is refused by the converters.
  EXPECT_EQ(group->ID, "64AB00000000000000000001");
  EXPECT_EQ(group->Name, "Branch offices");
  EXPECT_EQ(group->Description, "All branch scanners");
  EXPECT_TRUE(group->IsDefault);
  EXPECT_EQ(group->ProductType, "ZNCORE");
  ASSERT_TRUE(group->Settings);
  EXPECT_EQ(group->Settings->size(), 2u);
  EXPECT_EQ(group->ProductVersion, "5.2");
  EXPECT_EQ(group->AccountID, "backup-account");
  EXPECT_EQ(group->LastUpdate, 1700001000000);
  EXPECT_EQ(group->SettingsVersion, "4");
  EXPECT_EQ(group->VpackVersion, "2024.1.7");
  EXPECT_EQ(group->Config.Major, 2);
  EXPECT_EQ(group->Config.Revision, 1);
  EXPECT_EQ(group->PlatformGroup, "linux");
}

// Most fields are copied, but some are derived. The status "connected" is stored in upper case,
// the two settings fields together decide InheritFromPolicy, and the group and instance ids change
// from text to ObjectId.
TEST(ToVx10InstanceTest, CarriesEveryFieldIntoTheStoredInstance) {
  Result<Vx10Instance> stored = ToVx10Instance(SampleInstance(), zncore::kVariant);
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(stored->ID, Id("5f1a2b3c4d5e6f7a8b9c0d1e"));
  EXPECT_EQ(stored->AccountID, "root-account");
  EXPECT_EQ(stored->DeploymentID, "DEP-EAST-1");
  EXPECT_EQ(stored->Name, "core-east");
  // The sample does have a licence, yet the instance comes out without a link to one;
  // ToVx10License builds that record separately.
  EXPECT_FALSE(stored->LicenseID);
  EXPECT_EQ(stored->GroupID, Id("6a1b2c3d4e5f6a7b8c9d0e1f"));
  EXPECT_EQ(stored->URL, "https://core-east:8008");
  EXPECT_EQ(stored->Version, "5.2.0");
  EXPECT_EQ(stored->Status, "CONNECTED");
  EXPECT_EQ(stored->EnrolledAt, 1700000000000);
  EXPECT_EQ(stored->LastSeen, 1700000600000);
  EXPECT_EQ(stored->LastReported, 1700000300000);
  EXPECT_EQ(stored->VpackVersion, "2024.1.7");
  EXPECT_TRUE(stored->VpackEnabled);
  EXPECT_EQ(stored->PolicyVpackVersion, "2024.1.7");
  // Derived from the backup's status code 501. A code of 0, which is also what a missing one reads
  // as, gives empty text instead, as the next ToVx10Instance test shows.
  EXPECT_EQ(stored->HealthStatus, "MINOR_ISSUES");
  EXPECT_EQ(stored->Platform, "linux");
  ASSERT_TRUE(stored->Settings);
  ASSERT_EQ(stored->Settings->size(), 2u);
  EXPECT_EQ((*stored->Settings)[0].Path, "engines/av.json");
  EXPECT_EQ((*stored->Settings)[1].Path, "scan/limits.json");
  EXPECT_TRUE(stored->InheritFromPolicy);
  EXPECT_EQ(stored->RemoteIP, "10.0.0.5");
  // Takes the value of LastSeen, 1700000600000, and not that of LastReported, 1700000300000.
  EXPECT_EQ(stored->LastSyncSettings, 1700000600000);
  EXPECT_TRUE(stored->VpackReceived);
  EXPECT_THAT(stored->StatusMessages, ::testing::Optional(ElementsAre("disk almost full", "engine update pending")));
  EXPECT_FALSE(stored->PolicyID);  // Core instances keep their settings themselves
}

// An empty group id means no group and is not parsed, whereas non-empty text that is not an
// ObjectId fails the conversion. Lists that were never set stay absent and do not turn into empty
// ones.
TEST(ToVx10InstanceTest, LeavesAbsentGroupAndListsAbsent) {
  Vx8Instance instance;
  instance.ID = "5f1a2b3c4d5e6f7a8b9c0d1e";
  Result<Vx10Instance> stored = ToVx10Instance(instance, zncore::kVariant);
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_FALSE(stored->GroupID);
  EXPECT_FALSE(stored->Settings);
  EXPECT_FALSE(stored->StatusMessages);
  EXPECT_EQ(stored->Status, "");
  EXPECT_EQ(stored->HealthStatus, "");
}

// A pair of settings fields and whether an instance carrying them takes its settings from the
// policy.
struct InheritCase {
  const char* settings_status;
  const char* settings_type;
  bool inherits;
};

// Adds nothing to the base class; it only gives the InheritCase values a suite to run in.
class InheritFromPolicyTest : public ::testing::TestWithParam<InheritCase> {};

TEST_P(InheritFromPolicyTest, OnlyAppliedByGroupInherits) {
  // The id is left empty, and the conversion still has to succeed: only non-empty text that fails
  // to parse is refused.
  Vx8Instance instance;
  instance.SettingsStatus = GetParam().settings_status;
  instance.SettingsType = GetParam().settings_type;
  Result<Vx10Instance> stored = ToVx10Instance(instance, zncore::kVariant);
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(stored->InheritFromPolicy, GetParam().inherits);
}

// Only the first pair inherits; each of the others differs from it in one field. The comparison is
// exact, so "applied" or "by_group" in lower case counts as a different value, unlike the
// connection status, whose case is changed on the way.
INSTANTIATE_TEST_SUITE_P(Flags, InheritFromPolicyTest,
                         ::testing::Values(InheritCase{"APPLIED", "BY_GROUP", true},
                                           InheritCase{"APPLIED", "BY_INSTANCE", false},
                                           InheritCase{"APPLIED", "", false},
                                           InheritCase{"applied", "BY_GROUP", false},
                                           InheritCase{"PENDING", "BY_GROUP", false},
                                           InheritCase{"APPLIED", "by_group", false}));

TEST(ToVx10InstanceTest, RefusesIdentifiersThatAreNotObjectIds) {
  Vx8Instance bad_id;
  // This is 23 digits, one short of the 24 an ObjectId needs. The message repeats the refused text
  // in full.
  bad_id.ID = "12345678901234567890123";
  Result<Vx10Instance> stored = ToVx10Instance(bad_id, zncore::kVariant);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message(), "invalid ObjectID: 12345678901234567890123");

  Vx8Instance bad_group;
  // A valid instance id makes sure that the failure below can come only from the group id.
  bad_group.ID = "5f1a2b3c4d5e6f7a8b9c0d1e";
  bad_group.GroupID = "group-1";
  stored = ToVx10Instance(bad_group, zncore::kVariant);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message(), "invalid ObjectID: group-1");
}

TEST(ToVx10LicenseTest, TakesTheTermsFromTheLicenceAndTheOwnerFromTheInstance) {
  Result<License> license = ToVx10License(SampleInstance());
  ASSERT_TRUE(license) << license.error().message();
  // No id is assigned by the conversion, so whoever stores the licence has to cope with an absent
  // one.
  EXPECT_FALSE(license->ID);
  EXPECT_EQ(license->AccountID, "root-account");
  // Links the licence back to its instance; the text id from the backup is parsed into an ObjectId
  // here as well.
  EXPECT_EQ(license->InstanceID, Id("5f1a2b3c4d5e6f7a8b9c0d1e"));
  EXPECT_EQ(license->DeploymentID, "DEP-EAST-1");  // the instance's, not the licence object's
  EXPECT_EQ(license->Expiration, 1893456000);
  EXPECT_EQ(license->LicenseType, "subscription");
  EXPECT_EQ(license->ProductName, "Core Scanning");
  EXPECT_THAT(license->LicensedEngines, ::testing::Optional(ElementsAre("av", "dlp")));
  EXPECT_EQ(license->ProductID, "PROD-9");
  EXPECT_EQ(license->MaxDeviceCount, 25);
  EXPECT_TRUE(license->IsUsing);
}

// A missing licence and a null one must end the same way. The instance id is valid in both
// records, so the error cannot stem from it.
TEST(ToVx10LicenseTest, AnInstanceWithoutLicenceHasNoLicenceInfo) {
  for (const char* json : {R"({"id": "5f1a2b3c4d5e6f7a8b9c0d1e"})",
                           R"({"id": "5f1a2b3c4d5e6f7a8b9c0d1e", "license": null})"}) {
    Result<Vx8Instance> instance = NewVx8Instance(InventoryRecord(json));
    ASSERT_TRUE(instance) << instance.error().message();
    Result<License> license = ToVx10License(*instance);
    ASSERT_FALSE(license) << json;
    // Matching the error value as well as its text matters because it lets a caller tell "no
    // licence" apart from a conversion that really failed, such as one with a malformed id.
    EXPECT_TRUE(errors::Is(license.error(), ErrInvalidLicenseInfo));
    EXPECT_EQ(license.error().message(), "invalid license info");
  }
}

TEST(ToServiceInstanceTest, DescribesTheStoredInstanceForThePlatform) {
  Vx8Instance instance = SampleInstance();
  instance.ID = "5F1A2B3C4D5E6F7A8B9C0D1E";  // upper case in the backup, lower case in the platform
  Result<Vx10Instance> stored = ToVx10Instance(instance, zncore::kVariant);
  ASSERT_TRUE(stored) << stored.error().message();
  // Works from the stored instance, not the backup one, so the id has already been through
  // ObjectId. Parsing accepts either case and printing gives lower case, which is how the
  // upper-case id above turns into the text expected below.
  const vantor::Service service = ToServiceInstance(*stored, zncore::kVariant.product_type);
  EXPECT_FALSE(service.ID);
  EXPECT_EQ(service.AccountID, "root-account");
  EXPECT_EQ(service.ServiceID, "5f1a2b3c4d5e6f7a8b9c0d1e");
  EXPECT_EQ(service.ServiceName, "core-east");
  EXPECT_EQ(service.ServiceType, "");
  EXPECT_EQ(service.ProductType, "ZNCORE");
  EXPECT_EQ(service.OS, "linux");
  EXPECT_EQ(service.Username, "");
  EXPECT_EQ(service.GroupID, "6a1b2c3d4e5f6a7b8c9d0e1f");
  EXPECT_EQ(service.DeploymentID, "DEP-EAST-1");
  EXPECT_EQ(service.VpackVersion, "2024.1.7");
  // The platform gets the status code as text, while the stored instance shows the same state as
  // "MINOR_ISSUES".
  EXPECT_EQ(service.HealthStatus, "501");
  EXPECT_EQ(service.Status, "CONNECTED");
  EXPECT_EQ(service.Location, "");
  EXPECT_EQ(service.Version, "5.2.0");
  // The address that the stored instance holds as RemoteIP appears under LocalIP in the platform's
  // record.
  EXPECT_EQ(service.LocalIP, "10.0.0.5");
  EXPECT_EQ(service.LastSeen, 1700000600000);
  EXPECT_EQ(service.LastReport, 1700000300000);
  EXPECT_THAT(service.HealthStatusMessage, ::testing::Optional(ElementsAre("disk almost full", "engine update pending")));
  EXPECT_FALSE(service.Tags);
}

// An absent id gives empty text, but an id that is present and zero is written out as 24 zeros.
// The two must not be merged; a group's policy id is treated differently, as the test for groups
// without a policy shows.
TEST(ToServiceInstanceTest, IdentifierTexts) {
  Vx10Instance absent;
  EXPECT_EQ(ToServiceInstance(absent, "ZNCORE").ServiceID, "");
  EXPECT_EQ(ToServiceInstance(absent, "ZNCORE").GroupID, "");
  Vx10Instance zero;
  zero.ID = document::ObjectId();
  zero.GroupID = document::ObjectId();
  EXPECT_EQ(ToServiceInstance(zero, "ZNCORE").ServiceID, "000000000000000000000000");
  EXPECT_EQ(ToServiceInstance(zero, "ZNCORE").GroupID, "000000000000000000000000");
}

// The sample group has settings, yet PolicyID stays unset: this conversion does not create or link
// a policy, and ToGroupPolicy makes that record on its own.
TEST(ToVx10GroupTest, CopiesTheGroupWithoutPolicy) {
  Result<Vx8Group> group = NewVX8Group(InventoryRecord(scanningtest::kGroupWithSettings));
  ASSERT_TRUE(group) << group.error().message();
  group->AccountID = "root-account";
  Result<Vx10Group> stored = ToVx10Group(*group);
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(stored->ID, Id("64ab00000000000000000001"));
  EXPECT_EQ(stored->AccountID, "root-account");
  EXPECT_EQ(stored->Name, "Branch offices");
  EXPECT_EQ(stored->Description, "All branch scanners");
  EXPECT_TRUE(stored->IsDefault);
  EXPECT_EQ(stored->LastUpdate, 1700001000000);
  EXPECT_FALSE(stored->PolicyID);

  // Only the id changes on a group that has just converted, so the refusal can have no other
  // cause.
  group->ID = "not-an-id";
  Result<Vx10Group> refused = ToVx10Group(*group);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "invalid ObjectID: not-an-id");
}

TEST(ToServiceGroupTest, DescribesTheStoredGroupForThePlatform) {
  // The policy id equals the group's id on purpose: ToGroupPolicy gives a policy the id of the
  // group it came from, so this is what a linked group looks like.
  const Vx10Group stored{.ID = Id("64ab00000000000000000001"),
                         .AccountID = "root-account",
                         .Name = "Branch offices",
                         .Description = "All branch scanners",
                         .IsDefault = true,
                         .LastUpdate = 1700001000000,
                         .PolicyID = Id("64ab00000000000000000001")};
  const vantor::Group group = ToServiceGroup(stored, "ZNCORE");
  EXPECT_EQ(group.ID, Id("64ab00000000000000000001"));
  EXPECT_EQ(group.AccountID, "root-account");
  // The same id is delivered twice, as an ObjectId in ID and as lower-case hex text in GroupID.
  EXPECT_EQ(group.GroupID, "64ab00000000000000000001");
  EXPECT_EQ(group.GroupName, "Branch offices");
  EXPECT_TRUE(group.IsDefault);
  EXPECT_EQ(group.Description, "All branch scanners");
  EXPECT_EQ(group.ProductType, "ZNCORE");
  EXPECT_EQ(group.PolicyID, "64ab00000000000000000001");
  EXPECT_EQ(group.LastUpdated, 1700001000000);
}

// A zero policy id and an absent one both give empty text, so the platform sees no policy in
// either case. This differs from ToServiceInstance, which prints a zero id as zeros.
TEST(ToServiceGroupTest, AGroupWithoutPolicyHasNoPolicyText) {
  Vx10Group stored;
  stored.PolicyID = document::ObjectId();  // what a group without settings gets
  EXPECT_EQ(ToServiceGroup(stored, "ZNCORE").PolicyID, "");
  stored.PolicyID.reset();
  EXPECT_EQ(ToServiceGroup(stored, "ZNCORE").PolicyID, "");
  EXPECT_EQ(ToServiceGroup(stored, "ZNCORE").GroupID, "");
}

// The name is built from the group's name and the description from the group's description, each
// set into a fixed sentence. With "All branch scanners" as the description, the result is "This
// policy is imported from All branch scanners group". The form argument selects this wording.
TEST(ToGroupPolicyTest, TheCoreFormDescribesThePolicyByTheGroupsDescription) {
  Result<Vx8Group> group = NewVX8Group(InventoryRecord(scanningtest::kGroupWithSettings));
  ASSERT_TRUE(group) << group.error().message();
  group->AccountID = "root-account";
  Result<GroupPolicy> policy = ToGroupPolicy(*group, zncore::kVariant.group_policy_form);
  ASSERT_TRUE(policy) << policy.error().message();
  // The policy reuses the group's id, so the link between the two can be worked out from the group
  // alone.
  EXPECT_EQ(policy->ID, Id("64ab00000000000000000001"));
  EXPECT_EQ(policy->Name, "Policy imported from Branch offices");
  EXPECT_EQ(policy->Description, "This policy is imported from All branch scanners group");
  EXPECT_EQ(policy->AccountID, "root-account");
  EXPECT_EQ(policy->VpackVersion, "2024.1.7");
  EXPECT_EQ(policy->Platform, "linux");
  EXPECT_EQ(policy->FromInstanceGroupName, "Branch offices");
  EXPECT_EQ(policy->LastUpdate, 1700001000000);
  // The creation time takes the group's last update, the same value as LastUpdate above.
  EXPECT_EQ(policy->CreatedAt, 1700001000000);
  EXPECT_THAT(policy->GroupIDs, ElementsAre("64AB00000000000000000001"));  // as the backup wrote it
  ASSERT_TRUE(policy->Settings);
  EXPECT_EQ(policy->Settings->size(), 2u);
  // The group is a default group, but that flag is not passed on to its policy.
  EXPECT_FALSE(policy->IsDefault);
}

}  // namespace
}  // namespace scanning
