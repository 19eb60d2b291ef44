#pragma once

// What sets the kiosk device importers apart, as a value (DeviceForm). The
// two models differ in names and places (KioskModel); the two target
// generations in a few steps. Each importer declares its form, with its
// device document, conversion and repository (kiosk_v2/device_models.h,
// kiosk/device_models.h); README.md has the whole table.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/document/bson.h"
#include "common/mongodb/client.h"
#include "errors/error.h"
#include "vx8importer/product/kiosk_common/kiosk_repository.h"
#include "vx8importer/product/kiosk_common/vx8_kiosk.h"
#include "vx8importer/product/vantor/device.h"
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

// A licence document that a model's devices come with: where it goes.
struct LicenseCollection {
  const char* collection;          // in `pmp_device`
  std::string_view insert_failed;  // error line of an insert the store refused
};

// What a conversion of a backup kiosk gives: the device and, for a model
// whose devices come with a licence document, that document under the root
// account when the kiosk has licence terms (or why it could not be built).
template <typename Device>
struct ConvertedDevice {
  Device device;
  std::optional<Result<document::Bson>> license;
};

struct GroupRoute;

// Everything that sets one kiosk device importer apart: one constant per
// importer (kiosk_v2/device_models.h, kiosk/device_models.h).
template <document::Record Device>
struct DeviceForm {
  KioskModel model;
  DevicePolicy policy;
  WhenPresent when_present;
  RepositoryDescription<Device> repository;  // the device's collection
  // The device (its account not yet set) and its licence document, if any.
  ConvertedDevice<Device> (*convert)(const VX8Kiosk& kiosk, std::string_view root_account_id);
  vantor::Device (*to_vantor_device)(const Device& stored);
  std::span<const GroupRoute> group_routes;  // the generation's (group_import.h)
  // Where its licence documents go; none for a model that stores none.
  std::optional<LicenseCollection> license;
};

}  // namespace kiosk_common
