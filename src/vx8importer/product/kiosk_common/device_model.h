#pragma once

// What sets the kiosk device importers apart. The two models differ in names
// and places (KioskModel); the two target generations in a few steps
// (DeviceSteps). Each importer declares its device document, conversion and
// repository beside these (kiosk_v2/device_models.h, kiosk/device_models.h);
// README.md has the whole table.

#include <string_view>

#include "vx8importer/product/vpack/vpack_variant.h"

namespace kiosk_common {

struct KioskModel {
  // The product type its records and platform entries carry: "KIOSK".
  std::string_view product_type;
  // How log lines and error texts name it: "Start Importing QJ4 instance".
  std::string_view name;
  // The field naming the device in "Imported <name> instance configuration".
  std::string_view configuration_field;
  // Where its vpack files are uploaded.
  vpack::Variant vpack;
};

// QJ4 kiosks (Windows).
inline constexpr KioskModel kQJ4Model{
    .product_type = "KIOSK", .name = "QJ4", .configuration_field = "DeploymentID", .vpack = vpack::kQJ4Variant};
// QJ5 kiosks (Linux).
inline constexpr KioskModel kQJ5Model{
    .product_type = "QJ5", .name = "QJ5", .configuration_field = "deploymentID", .vpack = vpack::kQJ5Variant};

// Where a device's settings go.
enum class DevicePolicy {
  // A policy of the device's own ("Instance Policy for Instance ID: <id>"),
  // made even without settings; the device refers to it (`instancePolicyID`).
  kInstancePolicy,
  // No policy: the settings are kept undecoded, owned by the device itself.
  kDeviceConfigurations,
};

// What a device already stored under the root account means.
enum class WhenPresent {
  kSkipWithWarning,  // the record succeeds and nothing is written
  kFail,             // the record fails and nothing is written
};

struct DeviceSteps {
  DevicePolicy policy;
  WhenPresent when_present;
};

}  // namespace kiosk_common
