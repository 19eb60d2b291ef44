#pragma once

// A kiosk device of either model as the backup's inventory holds it: one
// record of "instance.json" whose `productType` is "KIOSK" (QJ4, Windows) or
// "QJ5" (Linux). Both target generations read the same record. Times are ms
// times.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/fieldtable/field_table.h"

namespace kiosk_common {

// One configuration entry of a device or group: `Data` holds JSON for the
// QJ5 model; the QJ4 model keeps it as opaque text.
struct VX8KioskSetting {
  std::string Path;
  std::string Data;
  std::string SHA256;
};

struct VX8KioskLicense {
  std::string DeploymentID;
  std::int64_t Expiration = 0;  // ms time
  std::string LicenseType;      // not used
  std::string ProductName;
  std::optional<std::vector<std::string>> LicensedEngines;
  std::string ProductId;
  std::int64_t MaxDeviceCount = 0;
};

// Read and never used; kept so that a wrong type still fails the record.
struct VX8KioskConfigVersion {
  std::int64_t Major = 0;
  std::int64_t Minor = 0;
  std::int64_t Revision = 0;
};

struct VX8KioskHardwareInfo {
  std::int64_t DiskUsageMb = 0;
  std::int64_t DiskTotalSpaceMb = 0;
};

struct VX8Kiosk {
  std::string ID;  // not used
  std::string Name;
  std::string URL;  // not used
  std::optional<std::vector<VX8KioskSetting>> Settings;
  std::string SettingsStatus;
  std::string SettingsType;
  std::string SettingsVersion;  // not used
  std::string Version;
  bool VpackEnabled = false;  // not used
  std::string DeploymentID;
  std::string ProductType;
  std::string Status;  // not used
  std::string IP;
  std::int64_t EnrolledAt = 0;    // ms time
  std::int64_t LastReported = 0;  // ms time
  std::int64_t LastSeen = 0;      // ms time
  // Absent when the backup holds no licence object (or null).
  std::optional<VX8KioskLicense> License;
  std::string GroupID;
  std::string AccountID;
  bool IsReported = false;  // not used
  std::string ApiKey;       // the device's access key: read, never used, never shown
  std::string VpackVersion;
  bool IsApplied = false;  // not used
  std::int64_t StatusCode = 0;
  std::optional<std::vector<std::string>> StatusMessages;
  VX8KioskConfigVersion ConfigVersion;  // not used
  bool IsOutdatedConfig = false;        // not used
  VX8KioskHardwareInfo HardwareInfo;
  bool IsCustomizedFromInstance = false;  // not used
};

constexpr auto BackupFields(std::type_identity<VX8KioskSetting>) {
  using fieldtable::Field;
  return fieldtable::Table("VX8KioskSetting", Field("path", &VX8KioskSetting::Path),
                           Field("data", &VX8KioskSetting::Data), Field("sha256", &VX8KioskSetting::SHA256));
}

constexpr auto BackupFields(std::type_identity<VX8KioskLicense>) {
  using fieldtable::Field, fieldtable::kInt, fieldtable::kInt64;
  return fieldtable::Table("VX8KioskLicense",
                           Field("deploymentId", &VX8KioskLicense::DeploymentID),
                           Field("expiration", &VX8KioskLicense::Expiration, kInt64),
                           Field("licenseType", &VX8KioskLicense::LicenseType),
                           Field("productName", &VX8KioskLicense::ProductName),
                           Field("licensedEngines", &VX8KioskLicense::LicensedEngines),
                           Field("productId", &VX8KioskLicense::ProductId),
                           Field("maxDeviceCount", &VX8KioskLicense::MaxDeviceCount, kInt));
}

constexpr auto BackupFields(std::type_identity<VX8KioskConfigVersion>) {
  using fieldtable::Field, fieldtable::kInt;
  return fieldtable::Table("VX8KioskConfigVersion", Field("major", &VX8KioskConfigVersion::Major, kInt),
                           Field("minor", &VX8KioskConfigVersion::Minor, kInt),
                           Field("revision", &VX8KioskConfigVersion::Revision, kInt));
}

constexpr auto BackupFields(std::type_identity<VX8KioskHardwareInfo>) {
  using fieldtable::Field, fieldtable::kInt;
  return fieldtable::Table("VX8KioskHardwareInfo",
                           Field("diskUsageMb", &VX8KioskHardwareInfo::DiskUsageMb, kInt),
                           Field("diskTotalSpaceMb", &VX8KioskHardwareInfo::DiskTotalSpaceMb, kInt));
}

constexpr auto BackupFields(std::type_identity<VX8Kiosk>) {
  using fieldtable::Field, fieldtable::kInt, fieldtable::kInt64;
  return fieldtable::Table("VX8Kiosk",
                           Field("id", &VX8Kiosk::ID),
                           Field("name", &VX8Kiosk::Name),
                           Field("url", &VX8Kiosk::URL),
                           Field("settings", &VX8Kiosk::Settings),
                           Field("settingsStatus", &VX8Kiosk::SettingsStatus),
                           Field("settingsType", &VX8Kiosk::SettingsType),
                           Field("settingsVersion", &VX8Kiosk::SettingsVersion),
                           Field("version", &VX8Kiosk::Version),
                           Field("vpackEnabled", &VX8Kiosk::VpackEnabled),
                           Field("deploymentId", &VX8Kiosk::DeploymentID),
                           Field("productType", &VX8Kiosk::ProductType),
                           Field("status", &VX8Kiosk::Status),
                           Field("ip", &VX8Kiosk::IP),
                           Field("enrolledAt", &VX8Kiosk::EnrolledAt, kInt64),
                           Field("lastReported", &VX8Kiosk::LastReported, kInt64),
                           Field("lastSeen", &VX8Kiosk::LastSeen, kInt64),
                           Field("license", &VX8Kiosk::License),
                           Field("groupId", &VX8Kiosk::GroupID),
                           Field("accountId", &VX8Kiosk::AccountID),
                           Field("isReported", &VX8Kiosk::IsReported),
                           Field("apiKey", &VX8Kiosk::ApiKey),
                           Field("vpackVersion", &VX8Kiosk::VpackVersion),
                           Field("isApplied", &VX8Kiosk::IsApplied),
                           Field("statusCode", &VX8Kiosk::StatusCode, kInt),
                           Field("statusMessages", &VX8Kiosk::StatusMessages),
                           Field("configVersion", &VX8Kiosk::ConfigVersion),
                           Field("isOutdatedConfig", &VX8Kiosk::IsOutdatedConfig),
                           Field("hardwareInfo", &VX8Kiosk::HardwareInfo),
                           Field("isCustomizedFromInstance", &VX8Kiosk::IsCustomizedFromInstance));
}

}  // namespace kiosk_common
