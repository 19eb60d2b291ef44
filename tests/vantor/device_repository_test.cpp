#include "vx8importer/product/vantor/device_repository.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/document/codec.h"
#include "inventory_store.h"
#include "log_capture.h"
#include "vx8importer/product/vantor/group_repository.h"

namespace {

using nlohmann::ordered_json;
using vantor::Device;
using vantortest::Int64;
using vantortest::Oid;

class DeviceRepositoryTest : public vantortest::InventoryStoreTest {};

// 24 hex digits, the text form of a 12-byte object ID. The device and the group share it without a
// clash because they go to separate collections.
constexpr const char* kDeviceID = "65f0a1b2c3d4e5f60718293a";

// LastReport is beyond the 32-bit range and LastSeen within it, so both sizes are checked for
// 64-bit storage. The second tag has an empty value, which must be kept although empty top-level
// fields are left out.
Device FullDevice() {
  return Device{
      .ID = document::ObjectId::FromHex(kDeviceID),
      .AccountID = "acc-1",
      .DeviceID = "QJ4-0001",
      .DeviceName = "lobby kiosk",
      .DeviceStatus = "online",
      .DeviceType = "kiosk",
      .ProductType = "KIOSK",
      .OS = "Windows 10",
      .Username = "operator",
      .GroupID = "g-1",
      .Location = "hall",
      .Version = "3.1.0",
      .LocalIP = "10.0.0.5",
      .LastSeen = 5,  // fits 32 bits, still stored as a 64-bit integer
      .LastReport = 1734220800123,
      .HealthStatus = "warning",
      .LicenseID = "lic-1",
      .HealthStatusMessage = {"disk low", "scan overdue"},
      .Tags = std::vector<vantor::Tag>{{"site", "lab"}, {"floor", ""}},
  };
}

// Unset and empty tags are told apart: Device{} must store tags as null, an empty list as []. The
// other fields of those two devices are empty and must not appear.
TEST_F(DeviceRepositoryTest, StoresKeysInOrderLeavingOutEmptyOnesButNeverTags) {
  Device empty_tags;
  empty_tags.Tags = std::vector<vantor::Tag>{};
  const struct {
    const char* name;
    Device device;
    ordered_json stored;  // without `_id` when the store assigns it
  } cases[] = {
      {"every field set", FullDevice(),
       {{"_id", Oid(kDeviceID)},
        {"account_id", "acc-1"},
        {"deviceID", "QJ4-0001"},
        {"deviceName", "lobby kiosk"},
        {"status", "online"},
        {"deviceType", "kiosk"},
        {"productType", "KIOSK"},
        {"os", "Windows 10"},
        {"username", "operator"},
        {"groupID", "g-1"},
        {"location", "hall"},
        {"version", "3.1.0"},
        {"localIP", "10.0.0.5"},
        {"lastSeen", Int64(5)},
        {"lastReport", Int64(1734220800123)},
        {"healthStatus", "warning"},
        {"licenseID", "lic-1"},
        {"healthStatusMessage", {"disk low", "scan overdue"}},
        {"tags", {{{"key", "site"}, {"value", "lab"}}, {{"key", "floor"}, {"value", ""}}}}}},
      {"nothing set", Device{}, {{"tags", nullptr}}},
      {"empty tag list", empty_tags, {{"tags", ordered_json::array()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's device, since the check below expects a single stored document.
    ClearInventory();
    ASSERT_TRUE(vantor::NewDeviceRepository(client()).InsertOne(document::Encode(c.device)));
    ExpectOnlyStored("devices", c.stored);
  }
}

// The same refusal through both inserting repositories: logged once at error
// level with the cause, and handed back unchanged.
TEST_F(DeviceRepositoryTest, LogsAndReturnsAnInsertTheStoreRefuses) {
  const auto devices = vantor::NewDeviceRepository(client());
  const auto groups = vantor::NewGroupRepository(client());
  vantor::Group group;
  group.ID = document::ObjectId::FromHex(kDeviceID);
  const struct {
    const char* name;
    std::function<Status()> insert;
    const char* message;
  } cases[] = {
      {"device", [&] { return devices.InsertOne(document::Encode(FullDevice())); },
       "Failed to insert VX10 device document"},
      {"group", [&] { return groups.InsertOne(document::Encode(group)); }, "Failed to insert VX10 group document"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.insert());
    Status again;
    const auto lines = testsupport::CaptureLogLines([&] { again = c.insert(); });

    ASSERT_FALSE(again);
    EXPECT_NE(again.error().message().find("duplicate key"), std::string::npos) << again.error().message();
    ASSERT_EQ(lines.size(), 1u);
    const auto line = ordered_json::parse(lines[0]);
    EXPECT_EQ(line["level"], "error");
    EXPECT_EQ(line["msg"], c.message);
    EXPECT_EQ(line["error"], again.error().message());
  }
  EXPECT_EQ(Stored("devices").size(), 1u);
  EXPECT_EQ(Stored("groups").size(), 1u);
}

}  // namespace
