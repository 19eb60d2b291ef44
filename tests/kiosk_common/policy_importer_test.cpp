// PolicyImporter against the MongoDB stand-in: the stored policies and
// configurations key by key, the order of the writes, and what stays stored
// when a call fails part-way.

#include "vx8importer/product/kiosk_common/policy_importer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/mongodb/unreachable.h"
#include "policy_store.h"

namespace kiosk_common {
namespace {

using kiosktest::Double;
using kiosktest::Int64;
using kiosktest::KeysOf;
using kiosktest::WithoutStoreId;
using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* kRoot = "65f0a1b2c3d4e5f60718293a";
constexpr const char* kPolicies = "policies";
constexpr const char* kConfigurations = "policy_configurations";
constexpr const char* kQJ4Configurations = "qj4_vpacks";

// A device's settings stored as its importer stores them: made ahead first.
Result<std::string> CreateInstancePolicy(const PolicyImporter& importer, const VX8Kiosk& kiosk) {
  return importer.CreateInstancePolicy(PolicyImporter::PrepareInstancePolicy(kiosk, kRoot));
}
// Gives a Status, not an identifier, because no policy is made: the configurations name
// `device_id` as their owner instead.
Status CreateQJ4InstancePolicy(const PolicyImporter& importer, const VX8Kiosk& kiosk, std::string_view device_id) {
  return importer.CreateQJ4InstancePolicy(PolicyImporter::PrepareQJ4DeviceConfigurations(kiosk, device_id, kRoot));
}

// Settings whose data is JSON, as QJ5 kiosks hold them.
const std::vector<VX8KioskSetting> kJsonSettings = {
    {"kiosk/network/proxy.json", R"({"proxy": {"port": 8080, "hosts": ["gw"]}, "dns": null})", "a1b2"},
    {"/apps", R"([{"name": "scan", "enabled": true}])", "c3d4"},
};
// A QJ4 kiosk's settings: opaque text, here not JSON at all.
const std::vector<VX8KioskSetting> kOpaqueSettings = {
    {"kiosk/proxy.ini", std::string("[proxy]\nhost = \"gw\"\0end \xc3\xa9", 27), "e5f6"},
    {"kiosk/empty", "", ""},
};

// A group whose two version fields differ, so that a test can tell which one was stored:
// `vpackVersion` must be ProductVersion, 2024.3.1. Its one time, LastUpdate, is expected in both
// `createdAt` and `lastModified`.
VX8Group Group(std::string product_type, std::vector<VX8KioskSetting> settings) {
  VX8Group group;
  group.ID = "6a1b2c3d4e5f6a7b8c9d0e1f";
  group.Name = "Lobby: east";
  group.ProductType = std::move(product_type);
  group.Settings = std::move(settings);
  group.ProductVersion = "2024.3.1";
  group.VpackVersion = "not-this-one";
  group.LastUpdate = 7;  // fits 32 bits, still stored as a 64-bit integer
  return group;
}

// Version and VpackVersion differ because they go to different places: an instance policy stores
// 5.1.0, the configurations of a QJ4 device store 2024.9.9. ApiKey is set so that the key-by-key
// comparisons would show it if it got into a document. A kiosk without settings (nullopt) and one
// with an empty list are separate inputs.
VX8Kiosk Kiosk(std::string product_type, std::optional<std::vector<VX8KioskSetting>> settings) {
  VX8Kiosk kiosk;
  kiosk.DeploymentID = "DEP-0042";
  kiosk.ProductType = std::move(product_type);
  kiosk.Settings = std::move(settings);
  kiosk.Version = "5.1.0";
  kiosk.VpackVersion = "2024.9.9";
  kiosk.ApiKey = "device-key-never-stored";
  return kiosk;
}

// The policy expected for Group(). The order of the keys counts, since ExpectStored() compares
// keys and text in stored order. The description is the same for all three kinds of group, while
// the name depends on the kind and so is passed in.
ordered_json GroupPolicy(const std::string& policy_id, const std::string& name, const std::string& kiosk_os) {
  return {{"policyId", policy_id},
          {"policyName", name},
          {"description", "Policy of Group Lobby: east"},
          {"vpackVersion", "2024.3.1"},
          {"accountId", kRoot},
          {"isDefault", false},
          {"createdAt", Int64(7)},
          {"lastModified", Int64(7)},
          {"type", "Group"},
          {"kioskOS", kiosk_os}};
}

// The decoded forms of kJsonSettings. Keys inside `config` have no fixed
// order, so `config` is compared as a value; its numbers are doubles.
std::vector<ordered_json> DecodedConfigurations(const std::string& policy_id) {
  // The path identifier is the second piece of the path: `kiosk/network/proxy.json` gives
  // `network`, and `/apps`, whose first piece is empty, gives `apps`. The port is written 8080 in
  // the setting but must be stored as a double. The digests a1b2 and c3d4 are not stored.
  return {
      {{"policyId", policy_id},
       {"config", {{"proxy", {{"port", Double("8080.0")}, {"hosts", {"gw"}}}}, {"dns", nullptr}}},
       {"accountId", kRoot},
       {"pathId", "network"}},
      {{"policyId", policy_id},
       {"config", json::array({{{"name", "scan"}, {"enabled", true}}})},
       {"accountId", kRoot},
       {"pathId", "apps"}},
  };
}

// The expected QJ4 form: data and digest are those of the setting, with no decoding, and an empty
// setting still gives a document. `owner` is a policy identifier for a group and a device
// identifier for a device, and `owner_type` says which. The keys end in a capital `ID`, unlike
// `policyId` and `pathId` in the decoded form.
std::vector<ordered_json> OpaqueConfigurations(const std::string& owner, const char* owner_type,
                                               const char* vpack_version) {
  return {
      {{"ownerID", owner},
       {"ownerType", owner_type},
       {"vpackVersion", vpack_version},
       {"pathID", "proxy.ini"},
       {"data", kOpaqueSettings[0].Data},
       {"sha256", "e5f6"}},
      {{"ownerID", owner},
       {"ownerType", owner_type},
       {"vpackVersion", vpack_version},
       {"pathID", "empty"},
       {"data", ""},
       {"sha256", ""}},
  };
}

// The outcome of a call that gives a `policyId`, without the identifier.
Status StatusOf(const Result<std::string>& created) {
  // Lets the calls that give an identifier share a case table with the QJ4 device call, which
  // gives a bare Status. The error is passed on with its causes, since the tests walk the chain.
  if (!created) return Fail(created.error());
  return {};
}

class PolicyImporterTest : public kiosktest::PolicyStoreTest {
 protected:
  std::shared_ptr<const PolicyImporter> Importer() {
    auto importer = NewPolicyImporter(client());
    // Not an ASSERT_, which returns nothing and so does not compile in a function that gives a
    // value.
    EXPECT_TRUE(importer);
    return importer;
  }

  // Expects the collection to hold exactly `expected`, in order, key by key;
  // `config` is compared as a value.
  void ExpectStored(const std::string& collection, const std::vector<ordered_json>& expected) {
    const std::vector<ordered_json> stored = Stored(collection);
    // Ends the helper before expected[i] could run past the list. It only leaves this function, so
    // the calling test goes on.
    ASSERT_EQ(stored.size(), expected.size()) << collection;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      SCOPED_TRACE(collection + " #" + std::to_string(i));
      ordered_json document = WithoutStoreId(stored[i]);
      // Done while `config` is still in the document, so that its place among the keys is checked
      // as well.
      EXPECT_EQ(KeysOf(document), KeysOf(expected[i]));
      if (document.contains("config")) {
        // Turning both sides into `json` sorts their keys; two ordered_json objects with the same
        // keys in another order would not be equal.
        EXPECT_EQ(json(document["config"]), json(expected[i]["config"])) << document["config"].dump();
        document.erase("config");
      }
      ordered_json want = expected[i];
      want.erase("config");
      // Comparing text makes the type count too: 7 stored as a 32-bit integer would read
      // `$numberInt` and differ from Int64(7).
      EXPECT_EQ(document.dump(), want.dump());
    }
  }
};

// Runs the three kinds of group through one set of checks. They differ in the policy's name, in
// the operating system and in whether the settings are decoded. Each kind fills just one of the
// two configuration collections, and the other must stay empty.
TEST_F(PolicyImporterTest, GroupPoliciesStoreThePolicyThenItsSettings) {
  const struct {
    const char* name;
    std::function<Result<std::string>(const PolicyImporter&)> create;
    std::string policy_name;
    const char* kiosk_os;
    bool decoded;
  } cases[] = {
      {"QJ5 group",
       [](const PolicyImporter& importer) {
         return importer.CreateGroupPolicy(PolicyImporter::PrepareQJ5GroupPolicy(Group("QJ5", kJsonSettings), kRoot));
       },
       "Policy of Group Lobby: east", "linux", true},
      // A QJ4 group's policy is for Windows whatever product type it names.
      {"QJ4 group",
       [](const PolicyImporter& importer) {
         return importer.CreateGroupPolicy(PolicyImporter::PrepareQJ4GroupPolicy(Group("", kOpaqueSettings), kRoot));
       },
       "Policy of Group Lobby: east", "windows", false},
      {"first-generation QJ4 group",
       [](const PolicyImporter& importer) {
         return importer.CreateGroupPolicy(PolicyImporter::PrepareGroupPolicy(Group("KIOSK", kJsonSettings), kRoot));
       },
       "Lobby: east", "windows", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // GoogleTest runs SetUp() once per test, not per case. It is called again here because the
    // checks below count the documents and inserts of one case alone.
    SetUp();
    Result<std::string> policy_id = c.create(*Importer());
    ASSERT_TRUE(policy_id) << policy_id.error().message();

    ExpectStored(kPolicies, {GroupPolicy(*policy_id, c.policy_name, c.kiosk_os)});
    if (c.decoded) {
      ExpectStored(kConfigurations, DecodedConfigurations(*policy_id));
      EXPECT_TRUE(Stored(kQJ4Configurations).empty());
    } else {
      ExpectStored(kQJ4Configurations, OpaqueConfigurations(*policy_id, "policy", "2024.3.1"));
      EXPECT_TRUE(Stored(kConfigurations).empty());
    }
    // The list goes in one insert, after the policy.
    EXPECT_EQ(InsertsSinceStart(),
              (std::vector<std::string>{kPolicies, c.decoded ? kConfigurations : kQJ4Configurations}));
  }
}

// The match is on the exact name: `kiosk` in lower case, an unknown type and an empty one give an
// empty `kioskOS`, and the policy is stored all the same.
TEST_F(PolicyImporterTest, KioskOSFollowsTheProductTypeExceptForQJ4Groups) {
  const struct {
    const char* product_type;
    const char* kiosk_os;
  } cases[] = {{"QJ5", "linux"}, {"KIOSK", "windows"}, {"kiosk", ""}, {"ZNCORE", ""}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product_type);
    SetUp();
    const auto importer = Importer();
    // The policies are read back in the order of these four calls, so the QJ4 group must come last
    // to match the fixed `windows` at the end of the expected list.
    ASSERT_TRUE(importer->CreateGroupPolicy(PolicyImporter::PrepareQJ5GroupPolicy(Group(c.product_type, {}), kRoot)));
    ASSERT_TRUE(importer->CreateGroupPolicy(PolicyImporter::PrepareGroupPolicy(Group(c.product_type, {}), kRoot)));
    ASSERT_TRUE(CreateInstancePolicy(*importer, Kiosk(c.product_type, std::nullopt)));
    ASSERT_TRUE(importer->CreateGroupPolicy(PolicyImporter::PrepareQJ4GroupPolicy(Group(c.product_type, {}), kRoot)));
    std::vector<std::string> kiosk_os;
    for (const auto& policy : Stored(kPolicies)) kiosk_os.push_back(policy["kioskOS"]);
    EXPECT_EQ(kiosk_os, (std::vector<std::string>{c.kiosk_os, c.kiosk_os, c.kiosk_os, "windows"}));
    // No settings: policies only.
    EXPECT_EQ(InsertsSinceStart(), (std::vector<std::string>{kPolicies, kPolicies, kPolicies, kPolicies}));
  }
}

TEST_F(PolicyImporterTest, InstancePolicyIsNamedAfterTheDeviceAndStampedByTheClock) {
  const auto importer = Importer();
  // The times cannot be known ahead, so they are checked to lie between two clock readings and
  // then put into the expected document as read. The clock is read in whole milliseconds, so all
  // four numbers may be equal when the call is fast.
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  Result<std::string> policy_id = CreateInstancePolicy(*importer, Kiosk("QJ5", kJsonSettings));
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  ASSERT_TRUE(policy_id) << policy_id.error().message();

  const auto stored = Stored(kPolicies);
  ASSERT_EQ(stored.size(), 1u);
  const ordered_json& policy = stored[0];
  // A value of another type has no `$numberLong`, falls back to -1 and fails the comparison with
  // `before`.
  const long long created_at = std::stoll(policy["createdAt"].value("$numberLong", "-1"));
  const long long last_modified = std::stoll(policy["lastModified"].value("$numberLong", "-1"));
  EXPECT_LE(before, created_at);
  EXPECT_LE(created_at, last_modified);
  EXPECT_LE(last_modified, after);
  ExpectStored(kPolicies, {{{"policyId", *policy_id},
                            {"policyName", "Instance Policy for Instance ID: DEP-0042"},
                            {"description", "Instance Policy for Instance ID: DEP-0042"},
                            {"vpackVersion", "5.1.0"},
                            {"accountId", kRoot},
                            {"isDefault", false},
                            {"createdAt", Int64(created_at)},
                            {"lastModified", Int64(last_modified)},
                            {"type", "Instance"},
                            {"kioskOS", "linux"}}});
  ExpectStored(kConfigurations, DecodedConfigurations(*policy_id));
  EXPECT_EQ(InsertsSinceStart(), (std::vector<std::string>{kPolicies, kConfigurations}));
}

// A kiosk without settings and one with an empty list must give the same result: a policy whose
// identifier is returned, and no insert for configurations.
TEST_F(PolicyImporterTest, InstancePolicyIsMadeForADeviceWithoutSettings) {
  for (const auto& settings : {std::optional<std::vector<VX8KioskSetting>>(),
                               std::optional<std::vector<VX8KioskSetting>>(std::vector<VX8KioskSetting>{})}) {
    SetUp();
    Result<std::string> policy_id = CreateInstancePolicy(*Importer(), Kiosk("QJ5", settings));
    ASSERT_TRUE(policy_id) << policy_id.error().message();
    ASSERT_EQ(Stored(kPolicies).size(), 1u);
    EXPECT_EQ(Stored(kPolicies)[0]["policyId"], *policy_id);
    EXPECT_EQ(InsertsSinceStart(), (std::vector<std::string>{kPolicies}));
  }
}

// A QJ4 device gets no policy, so its configurations name the device itself: `ownerID` is the
// `device_id` argument, `ownerType` is `device`, and the version is the kiosk's VpackVersion,
// 2024.9.9, where an instance policy takes Version.
TEST_F(PolicyImporterTest, QJ4DeviceSettingsAreOwnedByTheDeviceWithoutAPolicy) {
  ASSERT_TRUE(CreateQJ4InstancePolicy(*Importer(), Kiosk("KIOSK", kOpaqueSettings), "DEP-0042"));
  EXPECT_TRUE(Stored(kPolicies).empty());
  ExpectStored(kQJ4Configurations, OpaqueConfigurations("DEP-0042", "device", "2024.9.9"));
  EXPECT_EQ(InsertsSinceStart(), (std::vector<std::string>{kQJ4Configurations}));

  SetUp();
  // Without settings nothing is stored at all, and the call still succeeds.
  ASSERT_TRUE(CreateQJ4InstancePolicy(*Importer(), Kiosk("KIOSK", std::nullopt), "DEP-0043"));
  EXPECT_TRUE(InsertsSinceStart().empty());
}

// The first settings are good: a list is built whole before any of it is
// stored, so nothing of it reaches the store, while the policy stored just
// before stays.
TEST_F(PolicyImporterTest, ABadSettingStoresNoneOfItsListButThePolicyStays) {
  // Each bad setting comes last in its list, behind good ones. `network.json` has no slash, and
  // `kiosk//proxy` has an empty second piece. The bad data breaks at the first `s` of `s3cr3t`,
  // the 14th byte counted from 1, which is the position in the expected message.
  std::vector<VX8KioskSetting> bad_path = kJsonSettings;
  bad_path.push_back({"network.json", "{}", ""});
  std::vector<VX8KioskSetting> bad_data = kJsonSettings;
  bad_data.push_back({"kiosk/credentials", R"({"password": s3cr3t})", ""});
  std::vector<VX8KioskSetting> bad_opaque_path = kOpaqueSettings;
  bad_opaque_path.push_back({"kiosk//proxy", "x", ""});

  const struct {
    const char* name;
    std::function<Status(const PolicyImporter&)> create;
    // Each layer's message repeats that of its cause after its own context, so the first entry
    // holds the whole text and the last is the bare reason.
    std::vector<std::string> chain;  // the messages from the outside in
    // 1 where the policy is stored before the bad list is reported, 0 where a device has no policy
    // or the policy itself could not be made.
    std::size_t policies;
  } cases[] = {
      {"QJ5 group, path without a slash",
       [&](const PolicyImporter& importer) {
         return StatusOf(importer.CreateGroupPolicy(
             PolicyImporter::PrepareQJ5GroupPolicy(Group("QJ5", bad_path), kRoot)));
       },
       {"failed to create policy configurations for group: failed to create policy configurations: "
        "invalid path format: network.json",
        "failed to create policy configurations: invalid path format: network.json",
        "invalid path format: network.json"},
       1},
      {"first-generation group, data that does not decode",
       [&](const PolicyImporter& importer) {
         return StatusOf(importer.CreateGroupPolicy(
             PolicyImporter::PrepareGroupPolicy(Group("KIOSK", bad_data), kRoot)));
       },
       {"failed to create policy configurations for group: failed to create policy configurations: "
        "failed to unmarshal data for path kiosk/credentials: invalid JSON at byte 14",
        "failed to create policy configurations: failed to unmarshal data for path kiosk/credentials: "
        "invalid JSON at byte 14",
        "failed to unmarshal data for path kiosk/credentials: invalid JSON at byte 14"},
       1},
      {"QJ4 group, empty middle piece",
       [&](const PolicyImporter& importer) {
         return StatusOf(importer.CreateGroupPolicy(
             PolicyImporter::PrepareQJ4GroupPolicy(Group("KIOSK", bad_opaque_path), kRoot)));
       },
       {"failed to create policy configurations for group: failed to create policy configurations: "
        "invalid path format: kiosk//proxy",
        "failed to create policy configurations: invalid path format: kiosk//proxy",
        "invalid path format: kiosk//proxy"},
       1},
      {"instance, data that does not decode",
       [&](const PolicyImporter& importer) { return StatusOf(CreateInstancePolicy(importer, Kiosk("QJ5", bad_data))); },
       {"failed to create policy configurations for instance: failed to create policy configurations: "
        "failed to unmarshal data for path kiosk/credentials: invalid JSON at byte 14",
        "failed to create policy configurations: failed to unmarshal data for path kiosk/credentials: "
        "invalid JSON at byte 14",
        "failed to unmarshal data for path kiosk/credentials: invalid JSON at byte 14"},
       1},
      {"QJ4 device, empty middle piece",
       [&](const PolicyImporter& importer) {
         return CreateQJ4InstancePolicy(importer, Kiosk("KIOSK", bad_opaque_path), "DEP-0042");
       },
       {"failed to create policy configurations for instance: failed to create policy configurations: "
        "invalid path format: kiosk//proxy",
        "failed to create policy configurations: invalid path format: kiosk//proxy",
        "invalid path format: kiosk//proxy"},
       0},
      // The identifier is made ahead with the policy and its configurations;
      // when none could be made, nothing is stored.
      {"instance, no identifier",
       [&](const PolicyImporter& importer) {
         // All three parts fail with the same error. The expected chain has only the policy step's
         // context, so the call must stop there and not go on to the configurations.
         const errors::Error no_uuid("uuid: the random source could not deliver");
         return StatusOf(importer.CreateInstancePolicy(
             {.policy_id = Fail(no_uuid), .policy = Fail(no_uuid), .configurations = Fail(no_uuid)}));
       },
       {"failed to create policy for instance: uuid: the random source could not deliver",
        "uuid: the random source could not deliver"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Status created = c.create(*Importer());
    ASSERT_FALSE(created);
    std::vector<std::string> chain;
    for (const errors::Error* err = &created.error(); err != nullptr; err = err->cause()) {
      chain.push_back(err->message());
    }
    EXPECT_EQ(chain, c.chain);
    EXPECT_EQ(Stored(kPolicies).size(), c.policies);
    EXPECT_TRUE(Stored(kConfigurations).empty());
    EXPECT_TRUE(Stored(kQJ4Configurations).empty());
    // The collection name repeated c.policies times: one entry or none. An attempt to insert the
    // bad list would add a second name.
    EXPECT_EQ(InsertsSinceStart(), std::vector<std::string>(c.policies, kPolicies));
  }
}

// A setting that decodes but that no document can hold (nested deeper than
// a stored document may be) fails when the list is stored, after the policy.
TEST_F(PolicyImporterTest, AListThatCannotBeStoredFailsAfterThePolicy) {
  // 120 objects nested around the number 1. The text is valid JSON, so it decodes, but MongoDB
  // supports only 100 levels in a document.
  std::string deep;
  for (int i = 0; i < 120; ++i) deep += R"({"a":)";
  deep += "1" + std::string(120, '}');
  std::vector<VX8KioskSetting> settings = kJsonSettings;
  settings.push_back({"kiosk/deep", deep, ""});

  // A group's list is encoded at its turn, a device's ahead of it: both fail
  // the same way, after the policy.
  const struct {
    const char* subject;
    std::function<Result<std::string>(const PolicyImporter&)> create;
  } cases[] = {
      {"group", [&](const PolicyImporter& importer) {
        return importer.CreateGroupPolicy(PolicyImporter::PrepareQJ5GroupPolicy(Group("QJ5", settings), kRoot));
      }},
      {"instance",
       [&](const PolicyImporter& importer) { return CreateInstancePolicy(importer, Kiosk("QJ5", settings)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subject);
    SetUp();
    Result<std::string> policy_id = c.create(*Importer());
    ASSERT_FALSE(policy_id);
    // The text after this prefix comes from the layer that refused the document, so its wording is
    // not fixed here. The lines below check instead that the prefix plus the innermost message
    // gives the outermost one exactly.
    const std::string prefix = std::string("failed to create policy configurations for ") + c.subject +
                               ": failed to insert policy configurations: ";
    EXPECT_EQ(policy_id.error().message().rfind(prefix, 0), 0u) << policy_id.error().message();
    ASSERT_NE(policy_id.error().cause(), nullptr);
    ASSERT_NE(policy_id.error().cause()->cause(), nullptr);
    EXPECT_EQ(prefix + policy_id.error().cause()->cause()->message(), policy_id.error().message());
    EXPECT_EQ(Stored(kPolicies).size(), 1u);
    EXPECT_TRUE(Stored(kConfigurations).empty());
    // No insert for the configurations is recorded: the list is refused before the command is
    // sent.
    EXPECT_EQ(InsertsSinceStart(), (std::vector<std::string>{kPolicies}));
  }
}

// 25 rounds of two policies give 50 identifiers, and a set keeps equal ones once, so a size of 50
// means that all differ, across groups and instances alike. The stored set must equal the returned
// one, so no call gives an identifier it did not store.
TEST_F(PolicyImporterTest, PoliciesNeverShareAnIdentifier) {
  const auto importer = Importer();
  std::set<std::string> ids;
  for (int i = 0; i < 25; ++i) {
    Result<std::string> group = importer->CreateGroupPolicy(
        PolicyImporter::PrepareQJ5GroupPolicy(Group("QJ5", {}), kRoot));
    Result<std::string> instance = CreateInstancePolicy(*importer, Kiosk("QJ5", std::nullopt));
    ASSERT_TRUE(group && instance);
    ids.insert(*group);
    ids.insert(*instance);
  }
  EXPECT_EQ(ids.size(), 50u);
  const std::regex uuid_v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> stored;
  for (const auto& policy : Stored(kPolicies)) {
    const std::string id = policy["policyId"];
    EXPECT_TRUE(std::regex_match(id, uuid_v4)) << id;
    stored.insert(id);
  }
  EXPECT_EQ(stored, ids);
}

// Each call names what it was doing around the store's own error.
TEST(PolicyImporterWithoutStoreTest, AStoreThatIsGoneFailsEachCallWithItsContext) {
  auto server = testsupport::MongodServer::Start();
  ASSERT_TRUE(server) << server.error().message();
  auto client = kiosktest::Connect(**server);
  ASSERT_TRUE(client);
  const auto importer = NewPolicyImporter(*client);
  ASSERT_TRUE(importer);
  // Comes after the client and importer are made, so that it is the store calls that fail and not
  // the connecting. It resets the pointer held in the result, which ends the server.
  server->reset();

  const struct {
    const char* name;
    std::function<Status()> create;
    // A group and an instance fail at their first write, the policy, with one layer around the
    // store's error. A QJ4 device has no policy, so its first write is the configurations, and the
    // store's error lies two layers deep.
    std::vector<std::string> contexts;  // the wrapping layers, outside in
  } cases[] = {
      {"group", [&] {
        return StatusOf(importer->CreateGroupPolicy(
            PolicyImporter::PrepareQJ5GroupPolicy(Group("QJ5", kJsonSettings), kRoot)));
      },
       {"failed to create policy for group: "}},
      {"instance", [&] { return StatusOf(CreateInstancePolicy(*importer, Kiosk("QJ5", kJsonSettings))); },
       {"failed to create policy for instance: "}},
      {"QJ4 device", [&] { return CreateQJ4InstancePolicy(*importer, Kiosk("KIOSK", kOpaqueSettings), "DEP-0042"); },
       {"failed to create policy configurations for instance: ", "failed to insert policy configurations: "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Status created = c.create();
    ASSERT_FALSE(created);
    // Peels off one context per step. A layer's message must be exactly its context followed by
    // the message of its cause; after the loop `err` is the store's own error.
    const errors::Error* err = &created.error();
    for (const std::string& context : c.contexts) {
      ASSERT_NE(err->cause(), nullptr) << err->message();
      EXPECT_EQ(err->message(), context + err->cause()->message());
      err = err->cause();
    }
    // The driver's own message, marked as a store that was not reached.
    EXPECT_FALSE(err->message().empty());
    EXPECT_TRUE(errors::Is(*err, mongodb::ErrUnreachable)) << err->message();
  }
}

TEST(PolicyImporterWithoutStoreTest, NoClientGivesNoImporter) {
  // The client wraps an empty handle, and the result is a null pointer, not an importer that would
  // fail at its first call.
  EXPECT_EQ(NewPolicyImporter(mongodb::Client(mongodb::ClientHandle())), nullptr);
}

}  // namespace
}  // namespace kiosk_common
