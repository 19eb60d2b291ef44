// The kiosk importers of targets older than 10.0.2508 against the MongoDB
// stand-in: the older QJ4 device, the QJ5 device and the one group form key
// by key with their types, the bare-name group policies, the order of the
// writes, and a device or group imported a second time.

#include "vx8importer/product/kiosk/device_models.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kiosk_samples.h"
#include "kiosk_store.h"
#include "stored_kiosks.h"

namespace kiosk {
namespace {

using kioskstore::Chain;
using kioskstore::Date;
using kioskstore::Int32;
using kioskstore::Int64;
using kioskstore::json;
using kioskstore::ordered_json;
using kioskstore::With;
using kioskstore::ZeroDate;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

// The account the importers are built with. Stored documents must carry it in place of the
// record's own account, which is "backup-account".
constexpr const char* kRoot = "65f0a1b2c3d4e5f60718293a";

// A QJ4 kiosk with one setting whose data is JSON and a full licence.
json QJ4Kiosk() { return json::parse(kiosktest::kKioskRecord); }
// Changes the device identifier along with the model, so that a QJ4 and a QJ5 kiosk can sit in one
// store without clashing.
json QJ5Kiosk() { return With(QJ4Kiosk(), {{"productType", "QJ5"}, {"deploymentId", "DEP-Q5-1"}}); }
// A QJ5 group with one setting; the same as a QJ4 group.
json QJ5Group() { return json::parse(kiosktest::kGroupRecord); }
// Differs from the QJ5 group only in identifier and product type, so any other difference in what
// is stored comes from the importer.
json QJ4Group() { return With(QJ5Group(), {{"_id", "grp-windows"}, {"productType", "KIOSK"}}); }

class OlderTargetImporterTest : public kioskstore::KioskImporterTest {
 protected:
  void SetUp() override {
    KioskImporterTest::SetUp();
    qj4_ = kiosk_common::NewDeviceImporter(kQJ4Devices, kRoot, mongo(), s3());
    qj5_ = kiosk_common::NewDeviceImporter(kQJ5Devices, kRoot, mongo(), s3());
  }

  // The one policy stored, checked to be the device's own, and its identifier.
  std::string InstancePolicy(const char* device_id, const char* kiosk_os) {
    const std::vector<ordered_json> policies = Kiosk("policies");
    EXPECT_THAT(policies, SizeIs(1));
    // The expectation above does not stop the function, and ASSERT_THAT cannot be used where a
    // value is returned. This check keeps policies[0] in range.
    if (policies.size() != 1) return "";
    ordered_json policy = policies[0];
    const std::string name = std::string("Instance Policy for Instance ID: ") + device_id;
    EXPECT_EQ(policy["policyName"], name);
    EXPECT_EQ(policy["description"], name);
    // This is the kiosk's own version, 4.1.0, and not its vpack version, which is 2025.2.1 in the
    // same record.
    EXPECT_EQ(policy["vpackVersion"], "4.1.0");
    EXPECT_EQ(policy["type"], "Instance");
    EXPECT_EQ(policy["kioskOS"], kiosk_os);
    // The caller compares the identifier with the references in the other collections, which ties
    // the documents of one import together.
    return policy["policyId"];
  }

  std::unique_ptr<QJ4Importer> qj4_;
  std::unique_ptr<QJ5Importer> qj5_;
};

TEST_F(OlderTargetImporterTest, QJ4KioskGetsAPolicyAndTheOlderDeviceForm) {
  ASSERT_TRUE(ImportInstance(*qj4_, QJ4Kiosk()));
  // The order matters as much as the set: the lookup for an existing device comes before any
  // write, the policy and its configuration come before the device that refers to them, and the
  // platform's entry comes last. A step that fails therefore leaves the later collections
  // untouched.
  EXPECT_THAT(Calls(), ElementsAre("find pmp_device.kiosks", "insert pmp_device.policies",
                                   "insert pmp_device.policy_configurations", "insert pmp_device.kiosks",
                                   "insert vantor_console.devices"));

  const std::string policy_id = InstancePolicy("DEP-K-1", "windows");
  // The setting's path "kiosk/scan.json" is stored as "scan.json", and its data, a string in the
  // record, as a parsed document.
  EXPECT_THAT(Kiosk("policy_configurations"), ElementsAre(ordered_json{{"policyId", policy_id},
                                                                       {"config", {{"mode", "fast"}}},
                                                                       {"accountId", kRoot},
                                                                       {"pathId", "scan.json"}}));
  // The full licence of the backup leaves only its expiry, embedded.
  EXPECT_THAT(Kiosk("kiosks"), ElementsAre(ordered_json{
                                   {"device_id", "DEP-K-1"},
                                   {"group_id", "grp-lobby"},
                                   {"host_name", "lobby-kiosk-01"},
                                   {"device_name", "lobby-kiosk-01"},
                                   {"modelID", ""},
                                   {"HardwareVersionID", ""},
                                   {"agent_version", "4.1.0"},
                                   {"device_type", "kiosk"},
                                   {"product_type", "KIOSK"},
                                   {"account_id", kRoot},
                                   {"first_seen", Date(1700000000123)},
                                   {"last_seen", Date(1700000600789)},
                                   {"last_report", Date(1700000300456)},
                                   {"public_ip", {{"ip", "203.0.113.7"}, {"time", ZeroDate()}}},
                                   {"instancePolicyID", policy_id},
                                   {"inheritPolicySettings", true},
                                   {"status",
                                    {{"systemStatus",
                                      {{"health", Int32(2)},
                                       {"statusMessage", {"disk almost full"}},
                                       {"diskUsageMB", Int32(51200)},
                                       {"diskTotalSpaceMB", Int64(3000000000)}}}}},
                                   {"license",
                                    {{"licenseID", ""}, {"content", ""}, {"expiredAt", Int64(1767225600000)}, {"hash", ""}}},
                                   {"tags", nullptr},
                                   {"coreInfo", ordered_json::object()},
                                   {"kioskProperties", {{"hardware", ordered_json::object()}}},
                               }));
  EXPECT_THAT(Platform("devices"), ElementsAre(kioskstore::PlatformDevice(kRoot, "DEP-K-1", "kiosk", "KIOSK")));
  // The record holds a full licence and a vpack version, yet neither gets a document of its own on
  // this path.
  EXPECT_THAT(Kiosk("qj4_licenses"), IsEmpty());
  EXPECT_THAT(Kiosk("qj4_vpacks"), IsEmpty());
  // The names pick which attributes are shown after each message. They are matched as spelled, and
  // the first two differ only in the case of one letter, so both are listed.
  EXPECT_THAT(Lines("info", {"deploymentID", "DeploymentID", "instanceID"}),
              ElementsAre("Start Importing QJ4 instance deploymentID=DEP-K-1",
                          "Imported QJ4 instance configuration DeploymentID=DEP-K-1",
                          "Imported QJ4 instance instanceID=DEP-K-1"));
}

TEST_F(OlderTargetImporterTest, QJ5KioskIsStoredAsOnCurrentTargets) {
  ASSERT_TRUE(ImportInstance(*qj5_, QJ5Kiosk()));
  // The same order of writes as for QJ4; only the device collection differs, in the lookup as well
  // as in the insert.
  EXPECT_THAT(Calls(), ElementsAre("find pmp_device.qj5s", "insert pmp_device.policies",
                                   "insert pmp_device.policy_configurations", "insert pmp_device.qj5s",
                                   "insert vantor_console.devices"));

  // The operating system of the policy follows the model: "windows" for the QJ4 kiosk, "linux" for
  // this one, although both come from the same base record.
  const std::string policy_id = InstancePolicy("DEP-Q5-1", "linux");
  EXPECT_THAT(Kiosk("policy_configurations"), SizeIs(1));
  EXPECT_THAT(Kiosk("qj5s"), ElementsAre(kioskstore::StoredQJ5Device(kRoot, "DEP-Q5-1", policy_id)));
  EXPECT_THAT(Platform("devices"), ElementsAre(kioskstore::PlatformDevice(kRoot, "DEP-Q5-1", "qj5", "QJ5")));
}

TEST_F(OlderTargetImporterTest, AKioskImportedAgainFailsAndWritesNothing) {
  const struct {
    // A plain pointer is enough here, since the fixture owns the importers and this test does not
    // call SetUp again in its loop.
    vx8importer::ProductImporter* importer;
    json kiosk;
    const char* error;
    const char* lookup;
  } cases[] = {
      {qj4_.get(), QJ4Kiosk(), "QJ4 instance with device ID DEP-K-1 already exists", "find pmp_device.kiosks"},
      {qj5_.get(), QJ5Kiosk(), "QJ5 instance with device ID DEP-Q5-1 already exists", "find pmp_device.qj5s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    ASSERT_TRUE(ImportInstance(*c.importer, c.kiosk));
    // Drops the calls of the first import, so that the list checked below holds only what the
    // second one did.
    ForgetCalls();

    const auto again = ImportInstance(*c.importer, c.kiosk);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), c.error);
    EXPECT_TRUE(errors::IsAlreadyExists(again.error())) << "counted as refused, not failed";
    // The lookup is the only call: the import is refused before a policy is created, so no second
    // policy is left behind for the same device.
    EXPECT_THAT(Calls(), ElementsAre(c.lookup));
    EXPECT_THAT(Lines("warn"), IsEmpty());
  }
  // One device from each case. Both cases share the store, so a refused import that still wrote
  // its entry would raise the count above two.
  EXPECT_THAT(Platform("devices"), SizeIs(2));
}

TEST_F(OlderTargetImporterTest, AQJ4SettingThatIsNotJsonFailsTheKioskAfterItsPolicy) {
  // Replaces the whole settings list with one INI text, which cannot be parsed as the JSON a
  // policy configuration needs.
  const json kiosk = With(QJ4Kiosk(), {{"settings", json::array({{{"path", "kiosk/proxy.ini"},
                                                                    {"data", "[proxy]\nhost = gw"},
                                                                    {"sha256", "e5f6"}}})}});
  const auto imported = ImportInstance(*qj4_, kiosk);
  ASSERT_FALSE(imported);
  const std::vector<std::string> chain = Chain(imported.error());
  // One entry for each layer of wrapping, outermost first: the instance policy, the configurations
  // for the instance, the configurations, and the parse failure itself. chain[0] therefore
  // contains the texts of all the others.
  ASSERT_THAT(chain, SizeIs(4));
  EXPECT_THAT(chain[0], StartsWith("failed to create instance policy: failed to create policy configurations for "
                                   "instance: failed to create policy configurations: failed to unmarshal data for "
                                   "path kiosk/proxy.ini: "));
  // Only the start is compared, because the cause of the parse failure follows the colon.
  EXPECT_THAT(chain[3], StartsWith("failed to unmarshal data for path kiosk/proxy.ini: "));
  EXPECT_EQ(chain[3].find("host = gw"), std::string::npos) << "the data is not quoted";
  // The policy is inserted before the setting's data is parsed, so it is there after the failure,
  // while the configuration, the device and the platform entry are never written.
  EXPECT_THAT(Kiosk("policies"), SizeIs(1));
  EXPECT_THAT(Kiosk("policy_configurations"), IsEmpty());
  EXPECT_THAT(Kiosk("kiosks"), IsEmpty());
  EXPECT_THAT(Platform("devices"), IsEmpty());
}

TEST_F(OlderTargetImporterTest, GroupsOfBothModelsLandInGroupsWithBareNamePolicies) {
  const struct {
    const char* name;
    // Both importers are built anew for each case: found after SetUp.
    std::function<vx8importer::ProductImporter&()> importer;
    json group;
    const char* kiosk_os;
  } cases[] = {
      {"QJ4", [&]() -> vx8importer::ProductImporter& { return *qj4_; }, QJ4Group(), "windows"},
      {"QJ5", [&]() -> vx8importer::ProductImporter& { return *qj5_; }, QJ5Group(), "linux"},
      // A group of neither model still takes the one path.
      {"ZNCORE", [&]() -> vx8importer::ProductImporter& { return *qj5_; },
       With(QJ5Group(), {{"productType", "ZNCORE"}}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each case empty collections, an empty call list and new importers. Without it the
    // exact matches below would also see the groups and policies of the cases before.
    SetUp();
    ASSERT_TRUE(ImportGroup(c.importer(), c.group));
    const std::string product_type = c.group["productType"];
    const std::string group_id = c.group["_id"];
    // All three cases expect the same calls, whichever importer runs: there is one groups
    // collection for both models.
    EXPECT_THAT(Calls(), ElementsAre("find pmp_device.groups", "insert pmp_device.policies",
                                     "insert pmp_device.policy_configurations", "insert pmp_device.groups",
                                     "insert vantor_console.groups"));

    const std::vector<ordered_json> policies = Kiosk("policies");
    ASSERT_THAT(policies, SizeIs(1));
    const std::string policy_id = policies[0]["policyId"];
    // Both times come from the record's single lastUpdate, 1700001000000, and the version from its
    // productVersion, 5.0.1, rather than its vpack version. The record's isDefault is true, yet
    // false is expected here and in both group documents.
    EXPECT_EQ(policies[0], (ordered_json{{"policyId", policy_id},
                                         {"policyName", "Lobby"},
                                         {"description", "Policy of Group Lobby"},
                                         {"vpackVersion", "5.0.1"},
                                         {"accountId", kRoot},
                                         {"isDefault", false},
                                         {"createdAt", Int64(1700001000000)},
                                         {"lastModified", Int64(1700001000000)},
                                         {"type", "Group"},
                                         {"kioskOS", c.kiosk_os}}));
    // The setting's data is the text "{}", which becomes an empty document and not a string.
    EXPECT_THAT(Kiosk("policy_configurations"), ElementsAre(ordered_json{{"policyId", policy_id},
                                                                         {"config", json::object()},
                                                                         {"accountId", kRoot},
                                                                         {"pathId", "scan.json"}}));
    // The same instant is stored as a date in this collection, but as a 64-bit integer in the
    // policy and in the platform's group. The types are part of the comparison.
    EXPECT_THAT(Kiosk("groups"), ElementsAre(ordered_json{{"createdAt", Date(1700001000000)},
                                                          {"updatedAt", Date(1700001000000)},
                                                          {"groupId", group_id},
                                                          {"name", "Lobby"},
                                                          {"desc", "Front desk kiosks"},
                                                          {"accountId", kRoot},
                                                          {"productType", product_type},
                                                          {"policyId", policy_id},
                                                          {"isDefault", false}}));
    // The platform's copy spells its keys differently, such as groupID and policyID against
    // groupId and policyId, so the two expected documents cannot be shared.
    EXPECT_THAT(Platform("groups"), ElementsAre(ordered_json{{"account_id", kRoot},
                                                             {"groupID", group_id},
                                                             {"groupName", "Lobby"},
                                                             {"isDefault", false},
                                                             {"description", "Front desk kiosks"},
                                                             {"productType", product_type},
                                                             {"policyID", policy_id},
                                                             {"lastUpdated", Int64(1700001000000)}}));
    // Groups of the QJ4 model go to the common collection as well, so the model's own collections
    // stay empty.
    EXPECT_THAT(Kiosk("qj4_groups"), IsEmpty());
    EXPECT_THAT(Kiosk("qj4_vpacks"), IsEmpty());
  }
}

TEST_F(OlderTargetImporterTest, AGroupImportedAgainIsRefused) {
  // Null settings take the path without a policy: the group is still stored, with an empty
  // policyId.
  const json group = With(QJ4Group(), {{"settings", nullptr}});
  ASSERT_TRUE(ImportGroup(*qj4_, group));
  EXPECT_EQ(Kiosk("groups").at(0)["policyId"], "") << "no settings, no policy";
  ForgetCalls();

  // Uses the other importer on purpose. Both look in the same collection, so the identifier alone
  // decides, and the model does not matter.
  const auto again = ImportGroup(*qj5_, group);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "group with ID grp-windows already exists");
  EXPECT_THAT(Calls(), ElementsAre("find pmp_device.groups"));
  // The group's own productType is KIOSK, so the QJ5 in this line names the importer that ran and
  // not the group.
  EXPECT_THAT(Lines("info", {"productType"}), ElementsAre("Start Importing group productType=QJ5"));
}

}  // namespace
}  // namespace kiosk
