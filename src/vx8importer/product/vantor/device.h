/*
 * Ties each stored key to a `Device` member, so a device's document is encoded from this table and
 * not assembled by hand. The encoded result is what DeviceRepository::InsertOne takes. Whether a
 * key appears at all depends on its row's options as well as on the member's value.
 */
#pragma once

// A kiosk device in the platform-wide inventory ("devices" of
// "vantor_console"). Devices are inserted whole: every key but `tags` is
// left out when empty, and `tags` is null when the device has no tag list.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/document/object_id.h"
#include "common/fieldtable/field_table.h"
#include "vx8importer/product/vantor/tag.h"

namespace vantor {

struct Device {
  // Separate from `DeviceID`: this is the document's own key, which MongoDB keeps unique within
  // the collection, while `DeviceID` is an ordinary field.
  std::optional<document::ObjectId> ID;  // the store assigns one when absent
  std::string AccountID;
  std::string DeviceID;
  std::string DeviceName;
  std::string DeviceStatus;
  std::string DeviceType;
  std::string ProductType;
  std::string OS;
  std::string Username;
  std::string GroupID;
  std::string Location;
  std::string Version;
  std::string LocalIP;
  std::int64_t LastSeen = 0;    // ms time
  std::int64_t LastReport = 0;  // ms time
  std::string HealthStatus;
  std::string LicenseID;
  // A plain vector has no absent state, so a device without messages simply lacks the key.
  // `Service` differs: its list is optional and is written as null when absent.
  std::vector<std::string> HealthStatusMessage;
  std::optional<std::vector<Tag>> Tags;
};

// Chosen by record type through argument-dependent lookup, so it must stay in the namespace of
// `Device`. The name also matters: `DocumentFields` describes a stored form, `BackupFields` a
// backup form.
constexpr auto DocumentFields(std::type_identity<Device>) {
  using fieldtable::Field, fieldtable::kInt64, fieldtable::kOmitEmpty;
  // The key strings are the stored format, and some differ from their members: `DeviceStatus` is
  // stored as `status`. Renaming a member is harmless to stored data, but changing a key is not.
  return fieldtable::Table("Device",
                           Field("_id", &Device::ID, kOmitEmpty),
                           Field("account_id", &Device::AccountID, kOmitEmpty),
                           Field("deviceID", &Device::DeviceID, kOmitEmpty),
                           Field("deviceName", &Device::DeviceName, kOmitEmpty),
                           Field("status", &Device::DeviceStatus, kOmitEmpty),
                           Field("deviceType", &Device::DeviceType, kOmitEmpty),
                           Field("productType", &Device::ProductType, kOmitEmpty),
                           Field("os", &Device::OS, kOmitEmpty),
                           Field("username", &Device::Username, kOmitEmpty),
                           Field("groupID", &Device::GroupID, kOmitEmpty),
                           Field("location", &Device::Location, kOmitEmpty),
                           Field("version", &Device::Version, kOmitEmpty),
                           Field("localIP", &Device::LocalIP, kOmitEmpty),
                           Field("lastSeen", &Device::LastSeen, kInt64 | kOmitEmpty),
                           Field("lastReport", &Device::LastReport, kInt64 | kOmitEmpty),
                           Field("healthStatus", &Device::HealthStatus, kOmitEmpty),
                           Field("licenseID", &Device::LicenseID, kOmitEmpty),
                           Field("healthStatusMessage", &Device::HealthStatusMessage, kOmitEmpty),
                           Field("tags", &Device::Tags));
}

}  // namespace vantor
