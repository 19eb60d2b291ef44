// The QJ4 device, its licence and the QJ4 group of current targets, stored
// key by key with their types; when a kiosk gets a licence; and the platform
// inventory's device and group.

#include "vx8importer/product/kiosk_v2/conversions.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "inventory_record.h"
#include "kiosk_samples.h"
#include "stored_form.h"
#include "vx8importer/product/kiosk_common/backup_records.h"

namespace kiosk_v2 {
namespace {

using document::DateTime;
using kiosktest::Date;
using kiosktest::StoredForm;
using nlohmann::ordered_json;
using scanningtest::InventoryRecord;

// Runs JSON kiosk and group records through the readers and the QJ4 conversions, and compares the
// results with the documents expected in the store. The platform's device and group are made from
// the converted QJ4 ones, not from the record, so the tests set the account and policy on those
// first, as far as they expect them in the platform's document. A record that cannot be read fails
// the test here and yields an empty kiosk, so that the caller never dereferences an error.
kiosk_common::VX8Kiosk ReadKiosk(const std::string& json) {
  Result<kiosk_common::VX8Kiosk> kiosk = kiosk_common::NewVX8Kiosk(InventoryRecord(json));
  EXPECT_TRUE(kiosk) << kiosk.error().message();
  return kiosk ? *kiosk : kiosk_common::VX8Kiosk{};
}

// An ObjectId is 12 bytes, hence 24 hex digits; upper case is refused, and the length test refuses
// an empty text.
bool IsObjectIdHex(const std::string& text) {
  return text.size() == 24 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The device's document as stored once the importer has stamped the root account.
ordered_json ExpectedDevice(const std::string& license_id, const ordered_json& messages) {
  // Hardware the record does not supply is stored as an object of empty texts, not as null or a
  // missing key.
  const ordered_json empty_hardware = {{"versionID", ""},   {"manufacturer", ""}, {"modelName", ""},
                                       {"modelID", ""},     {"serialNumber", ""}, {"hardenedImageVersion", ""}};
  // ordered_json compares keys in their order, so moving a field fails the test as well as
  // renaming one. The number wrappers pin the stored width: the health code is 32-bit, while the
  // disk sizes are 64-bit, as 3000000000 exceeds the 32-bit maximum of 2147483647. The licence
  // identifier and the messages are parameters because they are what differs between the tests.
  return {
      {"deviceID", "DEP-K-1"},
      {"accountID", "root-account"},
      {"groupID", "grp-lobby"},
      {"licenseID", license_id},
      {"deviceName", "lobby-kiosk-01"},
      {"hostName", "lobby-kiosk-01"},
      {"hardware", empty_hardware},
      {"agentVersion", "4.1.0"},
      {"biosVersion", ""},
      {"firstSeen", Date(1700000000123)},
      {"lastSeen", Date(1700000600789)},
      {"lastReport", Date(1700000300456)},
      {"publicIP", "203.0.113.7"},
      {"healthStatus",
       {{"code", {{"$numberInt", "2"}}},
        {"messages", messages},
        {"diskUsageMB", {{"$numberLong", "51200"}}},
        {"diskTotalSpaceMB", {{"$numberLong", "3000000000"}}}}},
      {"znCore", {{"deploymentID", ""}, {"version", ""}}},
      {"geoLocation",
       {{"country", {{"name", ""}, {"iso2Code", ""}}}, {"coordinates", {{"latitude", ""}, {"longitude", ""}}}}},
      {"networkAdapter", nullptr},
      {"os", ""},
      {"deviceSettings", {{"inheritPolicy", true}}},
      {"tags", nullptr},
  };
}

TEST(ToVX10QJ4AndQj4LicenseTest, StoresTheDeviceAndItsLicenceKeyByKey) {
  // The conversion reads the clock itself, so its times can only be bracketed. The comparisons
  // allow equality because all the readings may fall in the same millisecond.
  const DateTime before = DateTime::Now();
  QJ4DeviceAndLicense converted = ToVX10QJ4AndQj4License(ReadKiosk(kiosktest::kKioskRecord));
  const DateTime after = DateTime::Now();
  ASSERT_TRUE(converted.License);
  const VX10License& license = *converted.License;
  ASSERT_TRUE(IsObjectIdHex(license.LicenseID)) << license.LicenseID;
  EXPECT_LE(before, license.CreatedAt);
  EXPECT_LE(license.CreatedAt, license.UpdatedAt);
  EXPECT_LE(license.UpdatedAt, after);

  // Set by hand in place of the importer; whatever account the conversion put on the device is
  // therefore not checked here.
  converted.Device.AccountID = "root-account";
  EXPECT_EQ(StoredForm(converted.Device), ExpectedDevice(license.LicenseID, {"disk almost full"}));

  // The identifier and the two times are new in each conversion, so they are copied from the
  // result after the checks above. The digest is a literal, so any change to the content text,
  // even in quoting, must change it too. Two deployments meet here: deviceID is the kiosk's
  // DEP-K-1, while the content names the licence's LIC-DEP-1.
  const ordered_json expected_license = {
      {"licenseID", license.LicenseID},
      {"deviceID", "DEP-K-1"},
      {"accountID", "backup-account"},  // the importer stamps the root account before storing
      {"content",
       "product_id: PROD-7\nproduct_name: Kiosk Pro\nlicensed_to: \"\"\nlicensed_engines: av,dlp\n"
       "deployment: LIC-DEP-1\nserial: \"\"\nexpiration: 01/01/2026\nmax_agent_count: \"25\"\n"},
      {"sha256", "d8dc9c455d5c69cbf06bb9d3f337cad8309b2e0d57f43d107338563a9f22e44e"},
      {"licenseType", "byol"},
      {"expiredAt", Date(1767225600000)},
      {"version", {{"$numberLong", "1"}}},
      {"createdAt", Date(license.CreatedAt.UnixMilli())},
      {"updatedAt", Date(license.UpdatedAt.UnixMilli())},
  };
  EXPECT_EQ(StoredForm(license), expected_license);
}

TEST(ToVX10QJ4AndQj4LicenseTest, AKioskWithoutLicenceKeepsAnEmptyLicenceIdentifier) {
  nlohmann::json record = InventoryRecord(kiosktest::kKioskRecord);
  record.erase("license");
  record["statusMessages"] = nlohmann::json::array();
  // Dumping the edited record sends it through the same text reader as the untouched sample.
  QJ4DeviceAndLicense converted = ToVX10QJ4AndQj4License(ReadKiosk(record.dump()));
  EXPECT_FALSE(converted.License);
  converted.Device.AccountID = "root-account";
  // An empty message list is written as one; an absent one as null.
  EXPECT_EQ(StoredForm(converted.Device), ExpectedDevice("", ordered_json::array()));

  record.erase("statusMessages");
  converted = ToVX10QJ4AndQj4License(ReadKiosk(record.dump()));
  converted.Device.AccountID = "root-account";
  EXPECT_EQ(StoredForm(converted.Device), ExpectedDevice("", nullptr));
}

struct LicenceCase {
  const char* name;
  const char* license_json;  // the value of `license`, or null for no key at all
  // Whether the conversion is expected to produce a licence document at all.
  bool makes_licence;
};

void PrintTo(const LicenceCase& c, std::ostream* out) { *out << c.name; }

class LicenceConditionTest : public ::testing::TestWithParam<LicenceCase> {};

// Three places have to agree: the licence document, the device's reference to it, and the platform
// device's copy of that reference. Without a licence both references are empty, so neither points
// at a document that was never made.
TEST_P(LicenceConditionTest, OnlyALicenceWithTermsMakesOneAndTheDevicesReferTo) {
  // The object is left open here and closed after the optional key. A null pointer gives
  // {"deploymentId": "DEP-K-2"}, while the text null adds "license": null, so an absent key and a
  // null value are tested apart.
  std::string record = R"({"deploymentId": "DEP-K-2")";
  if (GetParam().license_json != nullptr) record += std::string(R"(, "license": )") + GetParam().license_json;
  record += "}";
  const QJ4DeviceAndLicense converted = ToVX10QJ4AndQj4License(ReadKiosk(record));
  ASSERT_EQ(converted.License.has_value(), GetParam().makes_licence);
  const std::string license_id = converted.License ? converted.License->LicenseID : "";
  if (GetParam().makes_licence) {
    EXPECT_TRUE(IsObjectIdHex(license_id)) << license_id;
  }
  EXPECT_EQ(converted.Device.LicenseID, license_id);
  EXPECT_EQ(ToVantorDevice(converted.Device).LicenseID, license_id);
}

// A term counts once it differs from its empty value, whether or not it makes sense: an expiration
// of -1 is not 0, and a list holding one empty name is not an empty list, so both make a licence.
// The licence type does not count, so a record with nothing else makes none.
INSTANTIATE_TEST_SUITE_P(
    Licences, LicenceConditionTest,
    ::testing::Values(LicenceCase{"Absent", nullptr, false}, LicenceCase{"Null", "null", false},
                      LicenceCase{"EmptyObject", "{}", false},
                      LicenceCase{"EveryFieldEmpty",
                                  R"({"deploymentId": "", "expiration": 0, "licenseType": "", "productName": "",
                                      "licensedEngines": [], "productId": "", "maxDeviceCount": 0})",
                                  false},
                      LicenceCase{"NullFields", R"({"licensedEngines": null, "productName": null})", false},
                      LicenceCase{"OnlyExpiration", R"({"expiration": 1767225600000})", true},
                      LicenceCase{"OnlyAnExpirationBefore1970", R"({"expiration": -1})", true},
                      LicenceCase{"OnlyALicenceTypeWhichTheDocumentDoesNotCarry", R"({"licenseType": "trial"})", false},
                      LicenceCase{"OnlyAnEmptyEngineName", R"({"licensedEngines": [""]})", true},
                      LicenceCase{"OnlyMaxDeviceCount", R"({"maxDeviceCount": 1})", true},
                      LicenceCase{"OnlyDeployment", R"({"deploymentId": "LIC-DEP"})", true},
                      LicenceCase{"Full",
                                  R"({"deploymentId": "LIC-DEP-1", "expiration": 1767225600000,
                                      "licenseType": "subscription", "productName": "Kiosk Pro",
                                      "licensedEngines": ["av"], "productId": "PROD-7", "maxDeviceCount": 25})",
                                  true}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(ToVX10QJ4AndQj4LicenseTest, AnExpiryOnlyLicenceCarriesEmptyTermsAndItsDate) {
  const QJ4DeviceAndLicense converted =
      ToVX10QJ4AndQj4License(ReadKiosk(R"({"deploymentId": "DEP-K-3", "license": {"expiration": 0}})"));
  ASSERT_FALSE(converted.License) << "an expiration of 0 is no term";

  // Half an hour before midnight UTC: the content keeps only the day, 12/31/2025, while ExpiredAt
  // keeps the full millisecond value.
  const QJ4DeviceAndLicense dated =
      ToVX10QJ4AndQj4License(ReadKiosk(R"({"deploymentId": "DEP-K-3", "license": {"expiration": 1767223800000}})"));
  ASSERT_TRUE(dated.License);
  EXPECT_EQ(dated.License->Content,
            "product_id: \"\"\nproduct_name: \"\"\nlicensed_to: \"\"\nlicensed_engines: \"\"\ndeployment: \"\"\n"
            "serial: \"\"\nexpiration: 12/31/2025\nmax_agent_count: \"0\"\n");
  EXPECT_EQ(dated.License->ExpiredAt, DateTime::FromUnixMilli(1767223800000));
  // The licence is tied to the kiosk by the kiosk's own deployment, even though the licence's
  // deployment, shown in the content, is empty.
  EXPECT_EQ(dated.License->DeviceID, "DEP-K-3");
}

// The content depends on the terms alone, with no time or identifier in it, so its digest repeats.
// The identifier is drawn anew each time, so a device and a licence belong together only if they
// come from the same conversion; pairing the first device with the second licence would leave a
// reference to nothing.
TEST(ToVX10QJ4AndQj4LicenseTest, TwoConversionsGiveTheSameContentUnderDifferentLicenceIdentifiers) {
  const kiosk_common::VX8Kiosk kiosk = ReadKiosk(kiosktest::kKioskRecord);
  const QJ4DeviceAndLicense first = ToVX10QJ4AndQj4License(kiosk);
  const QJ4DeviceAndLicense second = ToVX10QJ4AndQj4License(kiosk);
  ASSERT_TRUE(first.License);
  ASSERT_TRUE(second.License);
  EXPECT_EQ(first.License->Content, second.License->Content);
  EXPECT_EQ(first.License->SHA256, second.License->SHA256);
  EXPECT_NE(first.License->LicenseID, second.License->LicenseID);
  EXPECT_EQ(first.Device.LicenseID, first.License->LicenseID);
  EXPECT_EQ(second.Device.LicenseID, second.License->LicenseID);
}

TEST(ToVantorDeviceTest, DescribesTheStoredQJ4DeviceForThePlatform) {
  QJ4DeviceAndLicense converted = ToVX10QJ4AndQj4License(ReadKiosk(kiosktest::kKioskRecord));
  ASSERT_TRUE(converted.License);
  // Must come before ToVantorDevice, which copies the account from the device as it stands at that
  // moment.
  converted.Device.AccountID = "root-account";
  // Same values, other forms: the times are 64-bit milliseconds instead of dates, the health code
  // 2 becomes the text "2", and the device's public address is stored under localIP.
  const ordered_json expected = {
      {"account_id", "root-account"},
      {"deviceID", "DEP-K-1"},
      {"deviceName", "lobby-kiosk-01"},
      {"deviceType", "kiosk"},
      {"productType", "KIOSK"},
      {"groupID", "grp-lobby"},
      {"version", "4.1.0"},
      {"localIP", "203.0.113.7"},
      {"lastSeen", {{"$numberLong", "1700000600789"}}},
      {"lastReport", {{"$numberLong", "1700000300456"}}},
      {"healthStatus", "2"},
      {"licenseID", converted.License->LicenseID},
      {"healthStatusMessage", {"disk almost full"}},
      {"tags", nullptr},
  };
  EXPECT_EQ(StoredForm(ToVantorDevice(converted.Device)), expected);
}

// Empty texts, absent messages and times of 0 leave no key behind, but absent tags are still
// written as null. The health code is written even when negative: -1 becomes "-1".
TEST(ToVantorDeviceTest, ABareQJ4DeviceLeavesOutTimesOfZeroAndWritesANegativeHealth) {
  const QJ4DeviceAndLicense converted =
      ToVX10QJ4AndQj4License(ReadKiosk(R"({"deploymentId": "DEP-K-4", "lastReported": 0, "statusCode": -1})"));
  const ordered_json expected = {
      {"deviceID", "DEP-K-4"}, {"deviceType", "kiosk"}, {"productType", "KIOSK"},
      {"healthStatus", "-1"},  {"tags", nullptr},
  };
  EXPECT_EQ(StoredForm(ToVantorDevice(converted.Device)), expected);
}

TEST(ToVX10Qj4GroupTest, StoresTheGroupNeverAsDefaultAndItsPlatformGroupAsAKioskGroup) {
  Result<kiosk_common::VX8Group> read = kiosk_common::NewVX8Group(InventoryRecord(kiosktest::kGroupRecord));
  ASSERT_TRUE(read) << read.error().message();
  VX10QJ4Group group = ToVX10Qj4Group(*read);
  // The account and the policy are filled in after the conversion and before ToVantorGroup, which
  // carries both over to the platform's document.
  group.AccountId = "root-account";
  group.PolicyId = "policy-7";
  // Both dates come from the record's one update time, so they are equal. The version starts at 0,
  // unlike a licence's, which starts at 1.
  const ordered_json expected = {
      {"groupId", "grp-lobby"},
      {"name", "Lobby"},
      {"desc", "Front desk kiosks"},
      {"accountId", "root-account"},
      {"policyId", "policy-7"},
      {"isDefault", false},
      {"updatedAt", Date(1700001000000)},
      {"createdAt", Date(1700001000000)},
      {"version", {{"$numberLong", "0"}}},
  };
  EXPECT_EQ(StoredForm(group), expected);

  // The update time goes over as 64-bit milliseconds, and the creation time and version have no
  // key here.
  const ordered_json platform = {
      {"account_id", "root-account"},
      {"groupID", "grp-lobby"},
      {"groupName", "Lobby"},
      {"isDefault", false},
      {"description", "Front desk kiosks"},
      {"productType", "KIOSK"},
      {"policyID", "policy-7"},
      {"lastUpdated", {{"$numberLong", "1700001000000"}}},
  };
  EXPECT_EQ(StoredForm(ToVantorGroup(group)), platform);
}

// A time of -1 is a real instant, the last millisecond of 12/31/1969, and has to pass through both
// conversions unchanged instead of being taken for a missing one. Neither policy nor account is
// filled in here, so the platform group shows them empty.
TEST(ToVX10Qj4GroupTest, AGroupWithoutSettingsHasAnEmptyPolicyAndMayPredate1970) {
  Result<kiosk_common::VX8Group> read =
      kiosk_common::NewVX8Group(InventoryRecord(R"({"_id": "grp-old", "lastUpdate": -1})"));
  ASSERT_TRUE(read) << read.error().message();
  const VX10QJ4Group group = ToVX10Qj4Group(*read);
  EXPECT_EQ(group.CreatedAt, DateTime::FromUnixMilli(-1));
  EXPECT_EQ(group.UpdatedAt, DateTime::FromUnixMilli(-1));
  const vantor::Group platform = ToVantorGroup(group);
  EXPECT_EQ(platform.LastUpdated, -1);
  EXPECT_EQ(platform.PolicyID, "");
  EXPECT_EQ(platform.AccountID, "");
  EXPECT_FALSE(platform.ID);
}

}  // namespace
}  // namespace kiosk_v2
