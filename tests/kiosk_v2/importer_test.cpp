// The kiosk importers of current targets against the MongoDB stand-in: what
// a QJ4 kiosk, a QJ5 kiosk and the groups of both models leave in the store,
// key by key with their types, in which order they are written, and what a
// second import, a refused group and records that fail leave behind.

#include "vx8importer/product/kiosk_v2/device_models.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "common/document/bson.h"
#include "inventory_record.h"
#include "kiosk_samples.h"
#include "kiosk_store.h"
#include "log_lines.h"
#include "stored_kiosks.h"
#include "vx8importer/product/kiosk_common/backup_records.h"

namespace kiosk_v2 {
namespace {

using kioskstore::Chain;
using kioskstore::Date;
using kioskstore::Int32;
using kioskstore::Int64;
using kioskstore::json;
using kioskstore::MsTimeOf;
using kioskstore::ordered_json;
using kioskstore::With;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// Runs JSON records of kiosks and groups through the importers of two device models and compares
// what they leave in two databases, read with Kiosk for pmp_device and Platform for
// vantor_console, with literal documents. ImportInstance and ImportGroup drive an import; Calls
// then gives the store commands in order and Lines the log. Identifiers and times made during an
// import are read from the stored document, checked for form or range, and put back into the
// expected literal. Loops over cases call SetUp again when cases need an empty store, and
// ForgetCalls when only the list of commands has to start over.
constexpr const char* kRoot = "65f0a1b2c3d4e5f60718293a";

// A QJ4 kiosk with one setting and a licence with terms (kiosk_samples.h).
json QJ4Kiosk() { return json::parse(kiosktest::kKioskRecord); }

// The same kiosk as a QJ5 one without settings.
json QJ5Kiosk() { return With(QJ4Kiosk(), {{"productType", "QJ5"}, {"deploymentId", "DEP-Q5-1"}, {"settings", nullptr}}); }

// A QJ5 group with one setting whose data is JSON (kiosk_samples.h).
json QJ5Group() { return json::parse(kiosktest::kGroupRecord); }

// A QJ4 group whose one setting is not JSON: QJ4 settings are kept as they are.
json QJ4Group() {
  // With replaces whole top-level keys, so this settings list takes the place of the sample's list
  // and is not merged into it. Name, description and times stay those of the QJ5 group. The
  // product type KIOSK is what sends the group to `qj4_groups`.
  return With(QJ5Group(), {{"_id", "grp-windows"},
                           {"productType", "KIOSK"},
                           {"settings", {{{"path", "kiosk/agent.ini"}, {"data", "[agent]\nmode = fast"}, {"sha256", "9f1e"}}}}});
}

// Wall-clock time cut down to whole milliseconds, the unit of the stored times. Two readings
// within one millisecond are equal, which is why the tests compare with "less or equal".
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string Sha256Hex(const std::string& bytes) {
  // The digest is computed here from the expected text, so the stored hash is checked against a
  // value the importer had no part in.
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  // Two digits a byte, with a leading zero: 0x0a gives "0a". The 32 bytes of a digest thus give 64
  // characters.
  for (unsigned char byte : digest) hex += fmt::format("{:02x}", byte);
  return hex;
}

// Accepts a random (version 4) UUID in lower case: the third group starts with 4 and the fourth
// with 8, 9, a or b, as in 0b7c9d2e-4f1a-4b3c-8d5e-6f7a8b9c0d1e. The type is tested first because
// get<std::string> throws on a value that is not a string.
bool IsPolicyId(const ordered_json& value) {
  return value.is_string() &&
         std::regex_match(value.get<std::string>(),
                          std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
}

// The stored QJ4 device of QJ4Kiosk() under the root account.
ordered_json StoredQJ4Device(const std::string& license_id) {
  // An ordered_json compares its keys in order, so a field added to the stored device must be
  // added here at the same position. Values the kiosk does not supply are stored as empty strings
  // or null, not left out. diskUsageMB is an Int64 here, while the QJ5 device stores the same
  // 51200 as an Int32.
  return {
      {"deviceID", "DEP-K-1"},
      {"accountID", kRoot},
      {"groupID", "grp-lobby"},
      {"licenseID", license_id},
      {"deviceName", "lobby-kiosk-01"},
      {"hostName", "lobby-kiosk-01"},
      {"hardware",
       {{"versionID", ""},
        {"manufacturer", ""},
        {"modelName", ""},
        {"modelID", ""},
        {"serialNumber", ""},
        {"hardenedImageVersion", ""}}},
      {"agentVersion", "4.1.0"},
      {"biosVersion", ""},
      {"firstSeen", Date(1700000000123)},
      {"lastSeen", Date(1700000600789)},
      {"lastReport", Date(1700000300456)},
      {"publicIP", "203.0.113.7"},
      {"healthStatus",
       {{"code", Int32(2)},
        {"messages", {"disk almost full"}},
        {"diskUsageMB", Int64(51200)},
        {"diskTotalSpaceMB", Int64(3000000000)}}},
      {"znCore", {{"deploymentID", ""}, {"version", ""}}},
      {"geoLocation",
       {{"country", {{"name", ""}, {"iso2Code", ""}}}, {"coordinates", {{"latitude", ""}, {"longitude", ""}}}}},
      {"networkAdapter", nullptr},
      {"os", ""},
      {"deviceSettings", {{"inheritPolicy", true}}},
      {"tags", nullptr},
  };
}

ordered_json PlatformQJ4Device(const std::string& license_id) {
  // With an empty license_id the platform device has no licenseID key at all, whereas
  // StoredQJ4Device keeps the key with an empty string.
  return kioskstore::PlatformDevice(kRoot, "DEP-K-1", "kiosk", "KIOSK", license_id);
}

// Holds one importer for each device model, both for the same root account and on the same store.
// Either of them can import a group, whatever the group's own model.
class KioskV2ImporterTest : public kioskstore::KioskImporterTest {
 protected:
  // Loops over cases call this again, which replaces both importers. A pointer taken earlier from
  // qj4_ or qj5_ is dangling after that, so a table that stores such pointers must not be combined
  // with SetUp in its loop.
  void SetUp() override {
    KioskImporterTest::SetUp();
    qj4_ = kiosk_common::NewDeviceImporter(kQJ4Devices, kRoot, mongo(), s3());
    qj5_ = kiosk_common::NewDeviceImporter(kQJ5Devices, kRoot, mongo(), s3());
  }

  std::unique_ptr<QJ4Importer> qj4_;
  std::unique_ptr<QJ5Importer> qj5_;
};

TEST_F(KioskV2ImporterTest, QJ4KioskWithSettingsAndLicence) {
  // The times before and after the import enclose the ones the importer takes from the clock,
  // which cannot be known beforehand.
  const std::int64_t before = NowMs();
  ASSERT_TRUE(ImportInstance(*qj4_, QJ4Kiosk()));
  const std::int64_t after = NowMs();

  // The setting, undecoded and owned by the device; no policy.
  EXPECT_THAT(Kiosk("qj4_vpacks"), ElementsAre(ordered_json{{"ownerID", "DEP-K-1"},
                                                            {"ownerType", "device"},
                                                            {"vpackVersion", "2025.2.1"},
                                                            {"pathID", "scan.json"},
                                                            {"data", R"({"mode":"fast"})"},
                                                            {"sha256", "ab12cd"}}));
  EXPECT_THAT(Kiosk("policies"), IsEmpty());

  const std::vector<ordered_json> licences = Kiosk("qj4_licenses");
  ASSERT_THAT(licences, SizeIs(1));
  ordered_json licence = licences[0];
  // Made during the import, so only its form can be checked: 24 hex digits. The same value must
  // then turn up in the device and in the platform device, which is how the three documents are
  // linked.
  const std::string license_id = licence["licenseID"];
  EXPECT_TRUE(std::regex_match(license_id, std::regex("[0-9a-f]{24}"))) << license_id;
  // The hash below covers this text byte for byte, including the last newline and the quotes
  // around empty values and the count. The expiration 01/01/2026 is the same moment as expiredAt
  // further down: 1767225600000 ms is midnight UTC on 1 January 2026.
  const std::string content =
      "product_id: PROD-7\nproduct_name: Kiosk Pro\nlicensed_to: \"\"\nlicensed_engines: av,dlp\n"
      "deployment: LIC-DEP-1\nserial: \"\"\nexpiration: 01/01/2026\nmax_agent_count: \"25\"\n";
  // Stamped and created at the import, in that order.
  const std::int64_t created = MsTimeOf(licence["createdAt"]);
  const std::int64_t updated = MsTimeOf(licence["updatedAt"]);
  EXPECT_LE(before, created);
  EXPECT_LE(created, updated);
  EXPECT_LE(updated, after);
  // The values checked above are put back in, so the whole document can be compared at once and an
  // extra, missing or moved key fails the test too.
  EXPECT_EQ(licence, (ordered_json{{"licenseID", license_id},
                                   {"deviceID", "DEP-K-1"},
                                   {"accountID", kRoot},  // not the backup's account
                                   {"content", content},
                                   {"sha256", Sha256Hex(content)},
                                   {"licenseType", "byol"},
                                   {"expiredAt", Date(1767225600000)},
                                   {"version", Int64(1)},
                                   {"createdAt", Date(created)},
                                   {"updatedAt", Date(updated)}}));

  EXPECT_THAT(Kiosk("qj4_devices"), ElementsAre(StoredQJ4Device(license_id)));
  EXPECT_THAT(Platform("devices"), ElementsAre(PlatformQJ4Device(license_id)));
  // The second argument names the fields to show after each message. The three lines spell the
  // field for the same identifier in three ways, so each spelling has to be listed.
  EXPECT_THAT(Lines("info", {"deploymentID", "DeploymentID", "instanceID"}),
              ElementsAre("Start Importing QJ4 instance deploymentID=DEP-K-1",
                          "Imported QJ4 instance configuration DeploymentID=DEP-K-1",
                          "Imported QJ4 instance instanceID=DEP-K-1"));
}

// The first phase reaches no store and lists every document the second
// looks for or inserts, as it will be sent: what a comparison with a store
// relies on.
TEST_F(KioskV2ImporterTest, PreparedRecordsListTheDocumentsTheirImportReaches) {
  using vx8importer::DocumentWrite;
  // A null pointer, meaning that no filter is given, becomes a JSON null. That keeps it apart from
  // an empty filter, which would become an empty object.
  const auto as_json = [](const bson_t* doc) {
    return doc == nullptr ? ordered_json() : ordered_json::parse(document::ToCanonicalJson(*doc));
  };
  // A QJ5 kiosk with settings: its own policy and their configurations.
  const json qj5_kiosk = With(QJ5Kiosk(), {{"settings", QJ5Group()["settings"]}});
  // The importer pointers stay valid because the loop below calls ForgetCalls and not SetUp. The
  // index `inserted` counts from the lookup at 0: for the QJ4 kiosk the configurations are 1 and
  // the device 2, while in the other cases the policy comes first and moves the main document to
  // 3.
  const struct Case {
    const char* name;
    vx8importer::ProductImporter* importer;
    vx8importer::RecordKind kind;
    json record;
    std::vector<std::string> reached;
    std::size_t inserted;        // where the kiosk document's insert is listed
    ordered_json keys;           // of the kiosk document, looked up and inserted
    ordered_json platform_keys;  // of the platform document, inserted last
  } cases[] = {
      {"QJ4 kiosk", qj4_.get(), vx8importer::RecordKind::kInstance, QJ4Kiosk(),
       {"lookup pmp_device.qj4_devices", "insert pmp_device.qj4_vpacks", "insert pmp_device.qj4_devices",
        "insert pmp_device.qj4_licenses", "insert vantor_console.devices"},
       2,
       {{"accountID", kRoot}, {"deviceID", "DEP-K-1"}},
       {{"account_id", kRoot}, {"deviceID", "DEP-K-1"}}},
      {"QJ4 group", qj4_.get(), vx8importer::RecordKind::kGroup, QJ4Group(),
       {"lookup pmp_device.qj4_groups", "insert pmp_device.policies", "insert pmp_device.qj4_vpacks",
        "insert pmp_device.qj4_groups", "insert vantor_console.groups"},
       3,
       {{"accountId", kRoot}, {"groupId", "grp-windows"}},
       {{"account_id", kRoot}, {"groupID", "grp-windows"}}},
      {"QJ5 kiosk", qj5_.get(), vx8importer::RecordKind::kInstance, qj5_kiosk,
       {"lookup pmp_device.qj5s", "insert pmp_device.policies", "insert pmp_device.policy_configurations",
        "insert pmp_device.qj5s", "insert vantor_console.devices"},
       3,
       {{"account_id", kRoot}, {"device_id", "DEP-Q5-1"}},
       {{"account_id", kRoot}, {"deviceID", "DEP-Q5-1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetCalls();
    // The documents listed below expose plain bson_t pointers, so the prepared record is kept in
    // scope until the last of them has been read.
    const std::shared_ptr<vx8importer::PreparedRecord> prepared =
        c.importer->Prepare(c.kind, scanningtest::InventoryRecord(c.record.dump()));
    // Checked before Import is called: the calls were forgotten just above, so a command listed
    // here could only come from Prepare.
    EXPECT_THAT(Calls(), IsEmpty());

    const std::vector<vx8importer::PreparedDocument> documents = prepared->Documents();
    std::vector<std::string> reached;
    for (const vx8importer::PreparedDocument& each : documents) {
      reached.push_back(fmt::format("{} {}.{}", each.write == DocumentWrite::kLookup   ? "lookup"
                                                : each.write == DocumentWrite::kInsert ? "insert"
                                                                                       : "upsert",
                                    each.database, each.collection));
    }
    // A fatal check, because the lines below index into the list and need it to have the expected
    // length.
    ASSERT_THAT(reached, ElementsAreArray(c.reached));
    // The lookup and the insert of the main document must carry the same keys. Otherwise a
    // comparison could look for one document and write another.
    EXPECT_EQ(as_json(documents[0].filter), c.keys);
    EXPECT_EQ(as_json(documents[c.inserted].filter), c.keys);
    EXPECT_EQ(as_json(documents.back().filter), c.platform_keys);
    // Leaves out the lookup at 0 and the platform document at the end. For the five documents of
    // the QJ4 kiosk i runs over 1, 2 and 3; 2 is the device, so the configurations and the licence
    // are the ones checked for having no filter.
    for (std::size_t i = 1; i + 1 < documents.size(); ++i) {
      // The policy, its configurations and the licence are found through the
      // identifiers that link them, not by keys of their own.
      if (i != c.inserted) {
        EXPECT_EQ(as_json(documents[i].filter), ordered_json()) << i;
      }
    }

    // ASSERT_TRUE returns only from the lambda. After a failed import the loop below still runs
    // and reports the documents that did not arrive.
    log_ = scanningtest::CaptureLog([&] { ASSERT_TRUE(c.importer->Import(*prepared)); });
    // Inserted as listed, the policy with the times it was stamped with: the
    // store only put its `_id` in front (the QJ4 cases' configurations share
    // one collection).
    for (std::size_t i = 1; i < documents.size(); ++i) {
      const std::string collection(documents[i].collection);
      // The database has to decide, since a collection name alone is not unique: `groups`, for
      // one, exists in both databases.
      const std::vector<ordered_json> stored = documents[i].database == "vantor_console" ? Platform(collection)
                                                                                         : Kiosk(collection);
      EXPECT_THAT(stored, Contains(as_json(documents[i].document))) << collection;
    }
  }
  // A record that is not a kiosk reaches nothing: its import fails first.
  EXPECT_THAT(qj4_->Prepare(vx8importer::RecordKind::kInstance, json{{"deploymentId", 7}})->Documents(), IsEmpty());
}

TEST_F(KioskV2ImporterTest, QJ4KioskWithoutLicenceTermsGetsNoLicence) {
  // Five shapes of a licence without terms. Zero counts and dates, empty strings and an empty list
  // count as absent, and a licence type alone does not make a licence either.
  const struct {
    const char* name;
    json license;  // null: the key left out
  } cases[] = {
      {"no licence key", nullptr},
      {"null", json::object({{"license", nullptr}})},
      {"empty object", json::object({{"license", json::object()}})},
      {"every field empty",
       json::object({{"license",
                      {{"deploymentId", ""}, {"expiration", 0}, {"productName", ""}, {"licensedEngines", json::array()},
                       {"maxDeviceCount", 0}}}})},
      {"only a licence type", json::object({{"license", {{"licenseType", "trial"}}}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case imports the same device DEP-K-1. Without an empty store the second case would find
    // it and be skipped.
    SetUp();
    json kiosk = QJ4Kiosk();
    // The sample comes with a full licence, so it is removed first. A case whose value is null
    // then stays without the key, while the second case puts back a key that holds null.
    kiosk.erase("license");
    if (!c.license.is_null()) kiosk.update(c.license);
    ASSERT_TRUE(ImportInstance(*qj4_, kiosk));

    // Four commands instead of the five of a kiosk with a licence: the insert into `qj4_licenses`
    // is not sent at all.
    EXPECT_THAT(Calls(), ElementsAre("find pmp_device.qj4_devices", "insert pmp_device.qj4_vpacks",
                                     "insert pmp_device.qj4_devices", "insert vantor_console.devices"));
    EXPECT_THAT(Kiosk("qj4_licenses"), IsEmpty());
    EXPECT_THAT(Kiosk("qj4_devices"), ElementsAre(StoredQJ4Device("")));
    EXPECT_THAT(Platform("devices"), ElementsAre(PlatformQJ4Device("")));
  }
}

TEST_F(KioskV2ImporterTest, QJ4SettingThatIsNotJsonIsStoredAsItIs) {
  json kiosk = QJ4Kiosk();
  // Quotes, a semicolon, a line break and a two-byte UTF-8 character would show any parsing or
  // escaping on the way to the store.
  const std::string data = "[proxy]\nhost = \"gw\" ; not JSON \xc3\xa9";
  kiosk["settings"] = {{{"path", "kiosk/proxy.ini"}, {"data", data}, {"sha256", "e5f6"}}};
  ASSERT_TRUE(ImportInstance(*qj4_, kiosk));
  const std::vector<ordered_json> stored = Kiosk("qj4_vpacks");
  ASSERT_THAT(stored, SizeIs(1));
  EXPECT_EQ(stored[0]["data"], data);
  // Only the part after the slash is kept: "kiosk/proxy.ini" is stored as "proxy.ini".
  EXPECT_EQ(stored[0]["pathID"], "proxy.ini");
}

TEST_F(KioskV2ImporterTest, QJ5KioskWithoutSettingsGetsAPolicyOfItsOwn) {
  const std::int64_t before = NowMs();
  ASSERT_TRUE(ImportInstance(*qj5_, QJ5Kiosk()));
  const std::int64_t after = NowMs();

  const std::vector<ordered_json> policies = Kiosk("policies");
  ASSERT_THAT(policies, SizeIs(1));
  const ordered_json& policy = policies[0];
  // Stops the test here if the identifier is malformed, before the next line converts it to a
  // string.
  ASSERT_TRUE(IsPolicyId(policy["policyId"])) << policy.dump();
  const std::string policy_id = policy["policyId"];
  // The extended JSON holds the number as a string of digits. A time stored as a date has no
  // $numberLong key, so it reads as -1 and fails the comparison with `before`.
  const std::int64_t created = std::stoll(policy["createdAt"].value("$numberLong", "-1"));
  const std::int64_t modified = std::stoll(policy["lastModified"].value("$numberLong", "-1"));
  EXPECT_LE(before, created);
  EXPECT_LE(created, modified);
  EXPECT_LE(modified, after);
  // The policy is named after the device identifier and takes the agent version 4.1.0 as its
  // vpackVersion. The configurations of a QJ4 kiosk carry 2025.2.1 from the same sample.
  EXPECT_EQ(policy, (ordered_json{{"policyId", policy_id},
                                  {"policyName", "Instance Policy for Instance ID: DEP-Q5-1"},
                                  {"description", "Instance Policy for Instance ID: DEP-Q5-1"},
                                  {"vpackVersion", "4.1.0"},
                                  {"accountId", kRoot},
                                  {"isDefault", false},
                                  {"createdAt", Int64(created)},
                                  {"lastModified", Int64(modified)},
                                  {"type", "Instance"},
                                  {"kioskOS", "linux"}}));
  EXPECT_THAT(Kiosk("policy_configurations"), IsEmpty());

  // The policy made above is linked through instancePolicyID. The kiosk still has the sample's
  // licence terms, but for this model only the expiry is stored, inside the device; no licence
  // identifier is made, so the platform device has no licenseID key.
  EXPECT_THAT(Kiosk("qj5s"), ElementsAre(kioskstore::StoredQJ5Device(kRoot, "DEP-Q5-1", policy_id)));
  EXPECT_THAT(Platform("devices"), ElementsAre(kioskstore::PlatformDevice(kRoot, "DEP-Q5-1", "qj5", "QJ5")));
  EXPECT_THAT(Lines("info", {"deploymentID", "instanceID"}),
              ElementsAre("Start Importing QJ5 instance deploymentID=DEP-Q5-1",
                          "Imported QJ5 instance configuration deploymentID=DEP-Q5-1",
                          "Imported QJ5 instance instanceID=DEP-Q5-1"));
}

// The stored group policy of a group of kiosk_samples.h.
ordered_json GroupPolicy(const std::string& policy_id, const char* kiosk_os) {
  // Both times come from the group record, unlike those of an instance policy, which are taken
  // from the clock. They can therefore be written as literals.
  return {{"policyId", policy_id},
          {"policyName", "Policy of Group Lobby"},
          {"description", "Policy of Group Lobby"},
          {"vpackVersion", "5.0.1"},
          {"accountId", kRoot},
          {"isDefault", false},
          {"createdAt", Int64(1700001000000)},
          {"lastModified", Int64(1700001000000)},
          {"type", "Group"},
          {"kioskOS", kiosk_os}};
}

ordered_json PlatformGroup(const char* group_id, const char* name, const char* product_type,
                           const std::string& policy_id) {
  // lastUpdated is a plain 64-bit number of milliseconds here, while the group documents in
  // pmp_device store the same moment as a date.
  return {{"account_id", kRoot},
          {"groupID", group_id},
          {"groupName", name},
          {"isDefault", false},  // whatever the backup says
          {"description", "Front desk kiosks"},
          {"productType", product_type},
          {"policyID", policy_id},
          {"lastUpdated", Int64(1700001000000)}};
}

TEST_F(KioskV2ImporterTest, QJ4GroupWithSettingsGoesToQJ4Groups) {
  const json group = QJ4Group();
  // Either device importer hands a group to the same group importer.
  ASSERT_TRUE(ImportGroup(*qj5_, group));

  const std::vector<ordered_json> policies = Kiosk("policies");
  ASSERT_THAT(policies, SizeIs(1));
  const std::string policy_id = policies[0]["policyId"];
  EXPECT_EQ(policies[0], GroupPolicy(policy_id, "windows"));
  // The owner is the policy here, not the device as for a kiosk's own settings. The group reaches
  // its settings through policyId and then ownerID.
  EXPECT_THAT(Kiosk("qj4_vpacks"), ElementsAre(ordered_json{{"ownerID", policy_id},
                                                            {"ownerType", "policy"},
                                                            {"vpackVersion", "5.0.1"},
                                                            {"pathID", "agent.ini"},
                                                            {"data", "[agent]\nmode = fast"},
                                                            {"sha256", "9f1e"}}));
  EXPECT_THAT(Kiosk("qj4_groups"), ElementsAre(ordered_json{{"groupId", "grp-windows"},
                                                            {"name", "Lobby"},
                                                            {"desc", "Front desk kiosks"},
                                                            {"accountId", kRoot},
                                                            {"policyId", policy_id},
                                                            {"isDefault", false},
                                                            {"updatedAt", Date(1700001000000)},
                                                            {"createdAt", Date(1700001000000)},
                                                            {"version", Int64(0)}}));
  EXPECT_THAT(Kiosk("groups"), IsEmpty());
  EXPECT_THAT(Platform("groups"), ElementsAre(PlatformGroup("grp-windows", "Lobby", "KIOSK", policy_id)));
  // The lines say QJ5 although the group is a KIOSK one, because the value logged is the product
  // type of the importer that was asked.
  EXPECT_THAT(Lines("info", {"productType", "groupName"}),
              ElementsAre("Start Importing group productType=QJ5 groupName=Lobby",
                          "Imported group configuration productType=QJ5 groupName=Lobby",
                          "Imported group productType=QJ5 groupName=Lobby"));
}

TEST_F(KioskV2ImporterTest, QJ5GroupWithSettingsGoesToGroups) {
  ASSERT_TRUE(ImportGroup(*qj5_, QJ5Group()));

  const std::vector<ordered_json> policies = Kiosk("policies");
  ASSERT_THAT(policies, SizeIs(1));
  const std::string policy_id = policies[0]["policyId"];
  EXPECT_EQ(policies[0], GroupPolicy(policy_id, "linux"));
  // The setting is stored as an object under `config`, where a QJ4 configuration keeps the text
  // under `data`. No hash and no owner type go with it; policyId makes the link.
  EXPECT_THAT(Kiosk("policy_configurations"), ElementsAre(ordered_json{{"policyId", policy_id},
                                                                       {"config", json::object()},
                                                                       {"accountId", kRoot},
                                                                       {"pathId", "scan.json"}}));
  // The key order differs from `qj4_groups`: the times come first, productType is stored, and
  // there is no version.
  EXPECT_THAT(Kiosk("groups"), ElementsAre(ordered_json{{"createdAt", Date(1700001000000)},
                                                        {"updatedAt", Date(1700001000000)},
                                                        {"groupId", "grp-lobby"},
                                                        {"name", "Lobby"},
                                                        {"desc", "Front desk kiosks"},
                                                        {"accountId", kRoot},
                                                        {"productType", "QJ5"},
                                                        {"policyId", policy_id},
                                                        {"isDefault", false}}));
  EXPECT_THAT(Kiosk("qj4_groups"), IsEmpty());
  EXPECT_THAT(Platform("groups"), ElementsAre(PlatformGroup("grp-lobby", "Lobby", "QJ5", policy_id)));
}

TEST_F(KioskV2ImporterTest, GroupsWithoutSettingsGetNoPolicy) {
  // A null list and an empty one must behave alike. This differs from a QJ5 kiosk, which gets a
  // policy even without settings.
  const struct {
    const char* name;
    json group;
    const char* collection;
    std::vector<std::string> calls;
  } cases[] = {
      {"QJ4 group, settings null", With(QJ4Group(), {{"settings", nullptr}}), "qj4_groups",
       {"find pmp_device.qj4_groups", "insert pmp_device.qj4_groups", "insert vantor_console.groups"}},
      {"QJ5 group, settings empty", With(QJ5Group(), {{"settings", json::array()}}), "groups",
       {"find pmp_device.groups", "insert pmp_device.groups", "insert vantor_console.groups"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ASSERT_TRUE(ImportGroup(*qj4_, c.group));
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_THAT(Kiosk("policies"), IsEmpty());
    const std::vector<ordered_json> stored = Kiosk(c.collection);
    ASSERT_THAT(stored, SizeIs(1));
    EXPECT_EQ(stored[0]["policyId"], "");
    const std::vector<ordered_json> platform = Platform("groups");
    // The platform group keeps policyID as an empty string, unlike the platform device, which
    // drops an empty licenseID.
    ASSERT_THAT(platform, SizeIs(1));
    EXPECT_EQ(platform[0]["policyID"], "");
  }
}

TEST_F(KioskV2ImporterTest, EachRecordIsWrittenInItsOrder) {
  // QJ5Kiosk has no settings and an empty list sends no command, so one setting is added to make
  // the insert into `policy_configurations` appear.
  const json qj5_with_settings =
      With(QJ5Kiosk(), {{"settings", json::array({{{"path", "kiosk/scan.json"}, {"data", R"({"mode":"fast"})"}, {"sha256", "1"}}})}});
  const struct {
    const char* name;
    // A function and not a finished result, so that the import runs after SetUp in the loop. The
    // lambdas read qj4_ and qj5_ when they are called and so use the importers SetUp has just
    // made.
    std::function<Result<vx8importer::RecordOutcome>()> import;
    std::vector<std::string> calls;
  } cases[] = {
      {"QJ4 kiosk", [&] { return ImportInstance(*qj4_, QJ4Kiosk()); },
       {"find pmp_device.qj4_devices", "insert pmp_device.qj4_vpacks", "insert pmp_device.qj4_devices",
        "insert pmp_device.qj4_licenses", "insert vantor_console.devices"}},
      {"QJ5 kiosk", [&] { return ImportInstance(*qj5_, qj5_with_settings); },
       {"find pmp_device.qj5s", "insert pmp_device.policies", "insert pmp_device.policy_configurations",
        "insert pmp_device.qj5s", "insert vantor_console.devices"}},
      {"QJ4 group", [&] { return ImportGroup(*qj4_, QJ4Group()); },
       {"find pmp_device.qj4_groups", "insert pmp_device.policies", "insert pmp_device.qj4_vpacks",
        "insert pmp_device.qj4_groups", "insert vantor_console.groups"}},
      {"QJ5 group", [&] { return ImportGroup(*qj4_, QJ5Group()); },
       {"find pmp_device.groups", "insert pmp_device.policies", "insert pmp_device.policy_configurations",
        "insert pmp_device.groups", "insert vantor_console.groups"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ASSERT_TRUE(c.import());
    // The lookup comes first, so a document already stored is noticed before anything is written.
    // A policy goes in ahead of the documents that name it, and the platform document comes last,
    // so an earlier failure leaves no platform entry.
    EXPECT_EQ(Calls(), c.calls);
  }
}

TEST_F(KioskV2ImporterTest, ADeviceAlreadyStoredIsSkippedWithAWarning) {
  const struct {
    // These pointers are good for the whole test because the loop does not call SetUp.
    vx8importer::ProductImporter* importer;
    json kiosk;
    const char* warning;
    const char* lookup;
  } cases[] = {
      {qj4_.get(), QJ4Kiosk(), "QJ4 instance with device ID already exists deviceID=DEP-K-1",
       "find pmp_device.qj4_devices"},
      {qj5_.get(), QJ5Kiosk(), "QJ5 instance with device ID already exists deviceID=DEP-Q5-1",
       "find pmp_device.qj5s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warning);
    vx8importer::ProductImporter& importer = *c.importer;
    ASSERT_TRUE(ImportInstance(importer, c.kiosk));
    // Drops the commands of the first import, so the list below shows the repeated one alone.
    ForgetCalls();

    const auto again = ImportInstance(importer, c.kiosk);
    ASSERT_TRUE(again) << again.error().message();
    // A skipped device is a success with an outcome of its own, not an error. Groups differ: a
    // second import of a group is refused.
    EXPECT_EQ(*again, vx8importer::RecordOutcome::kSkippedAsPresent);
    EXPECT_THAT(Lines("warn", {"deviceID"}), ElementsAre(c.warning));
    EXPECT_THAT(Calls(), ElementsAre(c.lookup)) << "nothing written";
  }
  // One device from each first import; the two repeats have added nothing.
  EXPECT_THAT(Platform("devices"), SizeIs(2));
}

// A preview asks the same lookups and answers what the import would do:
// import a new device or group, skip a stored device, refuse a stored group.
TEST_F(KioskV2ImporterTest, APreviewLooksUpAndWritesNothing) {
  // Built for the same account and store as qj4_, so what qj4_ imports below is visible to the
  // preview's lookups.
  const auto preview = kiosk_common::NewDeviceImporter(kQJ4Devices, kRoot, mongo(), s3(), vx8importer::Pass::kPreview);
  const struct {
    const char* name;
    std::function<Result<vx8importer::RecordOutcome>()> preview;
    std::function<Result<vx8importer::RecordOutcome>()> import;
    std::string lookup;
    std::optional<vx8importer::RecordOutcome> when_stored;  // none: refused
  } cases[] = {
      {"QJ4 kiosk", [&] { return ImportInstance(*preview, QJ4Kiosk()); }, [&] { return ImportInstance(*qj4_, QJ4Kiosk()); },
       "find pmp_device.qj4_devices", vx8importer::RecordOutcome::kSkippedAsPresent},
      {"QJ5 group", [&] { return ImportGroup(*preview, QJ5Group()); }, [&] { return ImportGroup(*qj4_, QJ5Group()); },
       "find pmp_device.groups", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No SetUp is needed between the cases: one looks in `qj4_devices` and the other in `groups`,
    // so the first leaves nothing the second would find.
    ForgetCalls();
    const auto fresh = c.preview();
    ASSERT_TRUE(fresh) << fresh.error().message();
    // In a preview kImported means that an import would go through; the check of the commands
    // confirms that nothing was stored.
    EXPECT_EQ(*fresh, vx8importer::RecordOutcome::kImported);
    EXPECT_THAT(Calls(), ElementsAre(c.lookup)) << "nothing written";

    // The real import stores the document, so the next preview meets it and has to give the other
    // answer.
    ASSERT_TRUE(c.import());
    ForgetCalls();
    const auto stored = c.preview();
    EXPECT_THAT(Calls(), ElementsAre(c.lookup)) << "nothing written";
    if (c.when_stored) {
      ASSERT_TRUE(stored) << stored.error().message();
      EXPECT_EQ(*stored, *c.when_stored);
    } else {
      ASSERT_FALSE(stored);
      EXPECT_TRUE(errors::IsAlreadyExists(stored.error())) << stored.error().message();
    }
  }
}

TEST_F(KioskV2ImporterTest, AGroupAlreadyStoredIsRefused) {
  // The two groups have different identifiers, grp-windows and grp-lobby, so the first import of
  // the second one is not refused.
  for (const json& group : {QJ4Group(), QJ5Group()}) {
    SCOPED_TRACE(group["productType"].get<std::string>());
    ASSERT_TRUE(ImportGroup(*qj4_, group));
    ForgetCalls();

    const auto again = ImportGroup(*qj4_, group);
    // The refusal comes back as an error of the already-exists kind, which lets a caller tell it
    // from a failed import.
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "group with ID " + group["_id"].get<std::string>() + " already exists");
    EXPECT_TRUE(errors::IsAlreadyExists(again.error())) << "counted as refused, not failed";
    EXPECT_THAT(Calls(), SizeIs(1)) << "only the lookup";
    EXPECT_THAT(Calls(), Not(::testing::Contains(HasSubstr("insert"))));
  }
  EXPECT_THAT(Platform("groups"), SizeIs(2));
}

TEST_F(KioskV2ImporterTest, AGroupSettingPathWithoutASlashFailsAfterThePolicy) {
  const json group = With(QJ5Group(), {{"settings",
                                        {{{"path", "kiosk/scan.json"}, {"data", "{}"}, {"sha256", "1"}},
                                         {{"path", "noslash"}, {"data", "{}"}, {"sha256", "2"}}}}});
  const auto imported = ImportGroup(*qj5_, group);
  ASSERT_FALSE(imported);
  // The chain runs from the outermost error to the innermost. Each message consists of its own
  // prefix and the full message of the next, so four levels repeat the same ending.
  EXPECT_THAT(Chain(imported.error()),
              ElementsAre("failed to create group policy: failed to create policy configurations for group: "
                          "failed to create policy configurations: invalid path format: noslash",
                          "failed to create policy configurations for group: failed to create policy "
                          "configurations: invalid path format: noslash",
                          "failed to create policy configurations: invalid path format: noslash",
                          "invalid path format: noslash"));
  // The policy stays; none of its list, no group.
  EXPECT_THAT(Kiosk("policies"), SizeIs(1));
  // The first setting has a valid path but is not stored either: one refused path keeps back the
  // whole list.
  EXPECT_THAT(Kiosk("policy_configurations"), IsEmpty());
  EXPECT_THAT(Kiosk("groups"), IsEmpty());
  EXPECT_THAT(Platform("groups"), IsEmpty());
  // Without field names Lines gives the bare messages. The line about the imported configuration
  // is missing because the failure comes before it.
  EXPECT_THAT(Lines("info"), ElementsAre("Start Importing group"));
}

TEST_F(KioskV2ImporterTest, ARecordThatCannotBeReadFailsBeforeAnyLogLine) {
  const json kiosk = With(QJ4Kiosk(), {{"enrolledAt", "123"}});
  // The reader is called directly to get its message, so the test does not depend on the wording
  // and still shows that the importers pass it on unchanged.
  const Result<kiosk_common::VX8Kiosk> read = kiosk_common::NewVX8Kiosk(kiosk);
  ASSERT_FALSE(read);
  // The casts give both pointers the common base type, which the braced list needs to have a
  // single element type.
  for (vx8importer::ProductImporter* importer : {static_cast<vx8importer::ProductImporter*>(qj4_.get()),
                                                 static_cast<vx8importer::ProductImporter*>(qj5_.get())}) {
    const auto imported = ImportInstance(*importer, kiosk);
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error().message(), read.error().message()) << "the reader's own message";
    EXPECT_THAT(imported.error().message(), Not(HasSubstr("kiosk-api-key")));
    // The record is read before the "Start Importing" line is logged, so a record that cannot be
    // read leaves no trace in the log.
    EXPECT_THAT(log_, IsEmpty());
  }

  const auto group = ImportGroup(*qj4_, With(QJ5Group(), {{"lastUpdate", "yesterday"}}));
  ASSERT_FALSE(group);
  // A group's reading error gets a prefix, unlike a kiosk's. It names the field, but the value
  // found there must stay out of it.
  EXPECT_THAT(group.error().message(), ::testing::StartsWith("failed to create VX8Group: "));
  EXPECT_THAT(group.error().message(), HasSubstr("lastUpdate"));
  EXPECT_THAT(group.error().message(), Not(HasSubstr("yesterday")));
  EXPECT_THAT(log_, IsEmpty());
  // The calls are not reset in this test, so this covers both kiosk imports and the group import.
  EXPECT_THAT(Calls(), IsEmpty());
}

TEST_F(KioskV2ImporterTest, AGroupOfAnotherProductTypeIsRefused) {
  // The comparison is case-sensitive: "kiosk" is not accepted for "KIOSK".
  const auto imported = ImportGroup(*qj4_, With(QJ4Group(), {{"productType", "kiosk"}}));
  ASSERT_FALSE(imported);
  // The field is named, its value is not.
  EXPECT_EQ(imported.error().message(),
            "unknown product type in productType: the KIOSK importer takes \"QJ5\" or \"KIOSK\"");
  // The start line is already logged when the type is refused, so the type is checked after the
  // record was read. It is also checked before the lookup, as the empty list of calls shows.
  EXPECT_THAT(Lines("info", {"productType", "groupName"}),
              ElementsAre("Start Importing group productType=KIOSK groupName=Lobby"));
  EXPECT_THAT(Calls(), IsEmpty());
}

TEST_F(KioskV2ImporterTest, ADeviceTheStoreRefusesKeepsItsPolicyAndGetsNoPlatformDevice) {
  // The driver refuses a document beyond the largest the server takes.
  const json kiosk = With(QJ5Kiosk(), {{"name", std::string(17 * 1024 * 1024, 'k')}});
  const auto imported = ImportInstance(*qj5_, kiosk);
  // The name is 17825792 bytes long, beyond MongoDB's limit of 16777216 for a document. The policy
  // is named after the device identifier and not after this name, so it stays small and is stored
  // first.
  ASSERT_FALSE(imported);
  EXPECT_THAT(imported.error().message(), ::testing::StartsWith("failed to insert QJ5 instance: "));
  EXPECT_THAT(Lines("error"), ElementsAre("Failed to insert QJ5 document"));
  // Nothing is rolled back: the policy written before the refused device remains, although no
  // device refers to it.
  EXPECT_THAT(Kiosk("policies"), SizeIs(1));
  EXPECT_THAT(Kiosk("qj5s"), IsEmpty());
  EXPECT_THAT(Platform("devices"), IsEmpty());
}

}  // namespace
}  // namespace kiosk_v2
