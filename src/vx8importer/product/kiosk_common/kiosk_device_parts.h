#pragma once

// The parts of a stored kiosk device that the QJ5 device and the first
// generation's QJ4 device share, field for field: the sixteen leading keys
// (KioskDeviceHead), the public address, the embedded licence, the reported
// status and the tags.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/document/date_time.h"
#include "common/document/object_id.h"
#include "common/fieldtable/field_table.h"

namespace kiosk_common {

struct PublicIP {
  std::string IP;
  document::DateTime Time;  // never set by an import, so written as the zero time
};

// The sixteen keys that lead both documents, in this order.
struct KioskDeviceHead {
  std::optional<document::ObjectId> ID;
  std::string DeviceID;
  std::string GroupId;
  std::string LinkedID;
  std::string HostName;
  std::string DeviceName;
  std::string ModelID;
  std::string HardwareVersionID;
  std::string AgentVersion;
  std::string DeviceType;
  std::string ProductType;
  std::string AccountID;
  document::DateTime FirstSeen;
  document::DateTime LastSeen;
  document::DateTime LastReport;
  kiosk_common::PublicIP PublicIP;
};

// The licence as a device document embeds it. An import fills only the
// expiry, and keeps it as the backup's ms time rather than a date-time.
struct License {
  std::string LicenseID;
  std::string Content;
  std::int64_t ExpiredAt = 0;  // ms time
  std::string Hash;
};

struct KioskSystemStatus {
  std::int64_t Health = 0;
  std::optional<std::vector<std::string>> StatusMessage;
  std::int64_t DiskUsageMB = 0;
  std::int64_t DiskTotalSpaceMB = 0;
};

struct KioskStatus {
  KioskSystemStatus SystemStatus;
  nlohmann::json EngineStatus;  // reported by a running device only; null is left out
};

struct KioskTag {
  std::string Key;
  std::string Value;
};

constexpr auto DocumentFields(std::type_identity<PublicIP>) {
  using fieldtable::Field;
  return fieldtable::Table("PublicIP", Field("ip", &PublicIP::IP), Field("time", &PublicIP::Time));
}

constexpr auto DocumentFields(std::type_identity<License>) {
  using fieldtable::Field, fieldtable::kInt64;
  return fieldtable::Table("License",
                           Field("licenseID", &License::LicenseID),
                           Field("content", &License::Content),
                           Field("expiredAt", &License::ExpiredAt, kInt64),
                           Field("hash", &License::Hash));
}

constexpr auto DocumentFields(std::type_identity<KioskSystemStatus>) {
  using fieldtable::Field, fieldtable::kInt, fieldtable::kOmitEmpty;
  return fieldtable::Table("KioskSystemStatus",
                           Field("health", &KioskSystemStatus::Health, kInt),
                           Field("statusMessage", &KioskSystemStatus::StatusMessage, kOmitEmpty),
                           Field("diskUsageMB", &KioskSystemStatus::DiskUsageMB, kInt | kOmitEmpty),
                           Field("diskTotalSpaceMB", &KioskSystemStatus::DiskTotalSpaceMB, kInt));
}

constexpr auto DocumentFields(std::type_identity<KioskStatus>) {
  using fieldtable::Field, fieldtable::kOmitEmpty;
  return fieldtable::Table("KioskStatus",
                           Field("systemStatus", &KioskStatus::SystemStatus),
                           Field("engineStatus", &KioskStatus::EngineStatus, kOmitEmpty));
}

constexpr auto DocumentFields(std::type_identity<KioskTag>) {
  using fieldtable::Field;
  return fieldtable::Table("KioskTag", Field("key", &KioskTag::Key), Field("value", &KioskTag::Value));
}

// The table of a device document named `name`: the sixteen leading keys,
// then the document's own `fields`.
template <typename Device, typename... Fs>
consteval auto KioskDeviceTable(std::string_view name, Fs... fields) {
  using fieldtable::Field, fieldtable::FieldOf, fieldtable::kOmitEmpty;
  using H = KioskDeviceHead;
  return fieldtable::Table(name,
                           FieldOf<Device>(Field("_id", &H::ID, kOmitEmpty)),
                           FieldOf<Device>(Field("device_id", &H::DeviceID)),
                           FieldOf<Device>(Field("group_id", &H::GroupId)),
                           FieldOf<Device>(Field("linked_id", &H::LinkedID, kOmitEmpty)),
                           FieldOf<Device>(Field("host_name", &H::HostName)),
                           FieldOf<Device>(Field("device_name", &H::DeviceName)),
                           FieldOf<Device>(Field("modelID", &H::ModelID)),
                           FieldOf<Device>(Field("HardwareVersionID", &H::HardwareVersionID)),
                           FieldOf<Device>(Field("agent_version", &H::AgentVersion)),
                           FieldOf<Device>(Field("device_type", &H::DeviceType)),
                           FieldOf<Device>(Field("product_type", &H::ProductType)),
                           FieldOf<Device>(Field("account_id", &H::AccountID)),
                           FieldOf<Device>(Field("first_seen", &H::FirstSeen)),
                           FieldOf<Device>(Field("last_seen", &H::LastSeen)),
                           FieldOf<Device>(Field("last_report", &H::LastReport, kOmitEmpty)),
                           FieldOf<Device>(Field("public_ip", &H::PublicIP)),
                           fields...);
}

}  // namespace kiosk_common
