// Configuration lists built from kiosk settings: the path identifier, the
// decoding of QJ5 data, the undecoded QJ4 data, and the policy identifiers.

#include "vx8importer/product/kiosk_common/policy_configurations.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vx8importer/product/kiosk_common/uuid_v4.h"

namespace kiosk_common {
namespace {

using nlohmann::json;

// The list a device's policy gets: its settings read, then tied to the
// policy "policy-1" of the account "root".
Result<std::vector<QJ5PolicyConfiguration>> Configurations(std::span<const VX8KioskSetting> settings) {
  Result<std::vector<SettingConfiguration>> read = ReadSettingConfigurations(settings);
  if (!read) return Fail(read.error());
  return NewPolicyConfigurations(std::move(*read), "root", "policy-1");
}

TEST(PolicyConfigurationsTest, PathIdentifierIsTheSecondPieceOfAPathWithASlash) {
  const struct {
    std::string path;
    std::string path_id;  // empty: the path is invalid
  } cases[] = {
      {"kiosk/network", "network"},
      {"/network", "network"},
      {"kiosk/network/proxy.json", "network"},
      {"kiosk/network/", "network"},
      {"network", ""},
      {"", ""},
      {"kiosk//network", ""},
      {"kiosk/", ""},
      {"/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The rule is the same for both forms; a valid setting goes first, so a
    // bad one must fail the whole list, not just drop itself.
    const std::vector<VX8KioskSetting> settings = {{"kiosk/first", "{}", ""}, {c.path, "{}", ""}};
    auto qj5 = Configurations(settings);
    auto qj4 = NewQJ4PolicyConfigurations(settings, "1.0", "root", "policy-1", QJ4Owner::kPolicy);
    if (c.path_id.empty()) {
      ASSERT_FALSE(qj5);
      ASSERT_FALSE(qj4);
      EXPECT_EQ(qj5.error().message(), "invalid path format: " + c.path);
      EXPECT_EQ(qj4.error().message(), "invalid path format: " + c.path);
    } else {
      ASSERT_TRUE(qj5) << qj5.error().message();
      ASSERT_TRUE(qj4) << qj4.error().message();
      ASSERT_EQ(qj5->size(), 2u);
      ASSERT_EQ(qj4->size(), 2u);
      EXPECT_EQ((*qj5)[0].PathID, "first");
      EXPECT_EQ((*qj5)[1].PathID, c.path_id);
      EXPECT_EQ((*qj4)[1].PathID, c.path_id);
    }
  }
}

TEST(PolicyConfigurationsTest, DecodesAnObjectAnArrayOfObjectsOrNull) {
  const struct {
    std::string data;
    json config;
  } cases[] = {
      {"{}", json::object()},
      {"[]", json::array()},
      {"null", nullptr},
      {R"( {"proxy": {"port": 8080, "hosts": ["a", "b"], "on": true, "off": null}} )",
       {{"proxy", {{"port", 8080}, {"hosts", {"a", "b"}}, {"on", true}, {"off", nullptr}}}}},
      {R"([{"name": "a"}, {}])", json::array({{{"name", "a"}}, json::object()})},
      // A JSON reader fills a missing object from null, in a list as well.
      {R"([{"name": "a"}, null])", json::array({{{"name", "a"}}, nullptr})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    const std::vector<VX8KioskSetting> settings = {{"kiosk/proxy", c.data, "ignored-digest"}};
    auto list = Configurations(settings);
    ASSERT_TRUE(list) << list.error().message();
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].PolicyID, "policy-1");
    EXPECT_EQ((*list)[0].AccountID, "root");
    EXPECT_EQ((*list)[0].PathID, "proxy");
    EXPECT_EQ((*list)[0].Config, c.config);
  }
}

// The reason is that of the reading as an array of objects, the second
// reading. It names a kind, an index or a byte position, and never repeats
// the data, which may hold passwords.
TEST(PolicyConfigurationsTest, DataThatIsNeitherFailsTheListWithoutQuotingIt) {
  const struct {
    std::string data;
    std::string reason;
  } cases[] = {
      {"8080", "cannot unmarshal number into an array of objects"},
      {R"("s3cr3t-value")", "cannot unmarshal string into an array of objects"},
      {"true", "cannot unmarshal bool into an array of objects"},
      {R"([{"user": "admin"}, "s3cr3t-value"])", "cannot unmarshal string at index 1 into an object"},
      {R"([[{"user": "admin"}]])", "cannot unmarshal array at index 0 into an object"},
      {"", "unexpected end of JSON input"},
      {R"({"password": "s3cr3t-value")", "unexpected end of JSON input"},
      {R"({"password": s3cr3t-value})", "invalid JSON at byte 14"},
      {R"({"password": "s3cr3t-value"} s3cr3t)", "invalid JSON at byte 30"},
      {R"({"pin": 1e999})", "a number in the JSON text is out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    const std::vector<VX8KioskSetting> settings = {{"kiosk/first", "{}", ""}, {"kiosk/credentials", c.data, ""}};
    auto list = Configurations(settings);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().message(), "failed to unmarshal data for path kiosk/credentials: " + c.reason);
  }
}

TEST(PolicyConfigurationsTest, QJ4ConfigurationsKeepTheDataAndDigestAsTheyAre) {
  // Not JSON, with a NUL byte, a line break, quotes and non-ASCII text.
  static constexpr char kData[] = "[proxy]\nhost = \"gw\"\0tail \xc3\xa9 {";
  const std::string data(kData, sizeof kData - 1);
  const std::vector<VX8KioskSetting> settings = {{"kiosk/proxy.ini", data, "9f86d081"},
                                                 {"kiosk/empty", "", ""}};
  const struct {
    QJ4Owner owner;
    const char* owner_type;
  } owners[] = {{QJ4Owner::kPolicy, "policy"}, {QJ4Owner::kDevice, "device"}};
  for (const auto& o : owners) {
    SCOPED_TRACE(o.owner_type);
    auto list = NewQJ4PolicyConfigurations(settings, "2024.3.1", "root", "owner-7", o.owner);
    ASSERT_TRUE(list) << list.error().message();
    ASSERT_EQ(list->size(), 2u);
    const QJ4PolicyConfiguration& first = (*list)[0];
    EXPECT_EQ(first.OwnerID, "owner-7");
    EXPECT_EQ(first.OwnerType, o.owner_type);
    EXPECT_EQ(first.VpackVersion, "2024.3.1");
    EXPECT_EQ(first.PathID, "proxy.ini");
    EXPECT_EQ(first.Data, data);
    EXPECT_EQ(first.SHA256, "9f86d081");
    EXPECT_EQ((*list)[1].Data, "");
  }
}

// Settings the list drops nothing of, and no settings at all.
TEST(PolicyConfigurationsTest, BuildsOneConfigurationPerSettingInOrder) {
  const std::vector<VX8KioskSetting> settings = {
      {"kiosk/c", "{}", ""}, {"kiosk/a", "{}", ""}, {"kiosk/c", "null", ""}};
  auto list = Configurations(settings);
  ASSERT_TRUE(list) << list.error().message();
  std::vector<std::string> path_ids;
  for (const auto& configuration : *list) path_ids.push_back(configuration.PathID);
  EXPECT_EQ(path_ids, (std::vector<std::string>{"c", "a", "c"}));

  auto none = Configurations({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto none_qj4 = NewQJ4PolicyConfigurations({}, "1.0", "root", "device-1", QJ4Owner::kDevice);
  ASSERT_TRUE(none_qj4);
  EXPECT_TRUE(none_qj4->empty());
}

TEST(UUIDv4Test, IsLowerCaseVersion4TextAndNeverRepeats) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    Result<std::string> id = NewUUIDv4();
    ASSERT_TRUE(id) << id.error().message();
    ASSERT_TRUE(std::regex_match(*id, form)) << *id;
    EXPECT_TRUE(seen.insert(*id).second) << *id;
  }
}

}  // namespace
}  // namespace kiosk_common
