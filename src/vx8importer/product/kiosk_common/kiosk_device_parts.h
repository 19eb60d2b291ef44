#pragma once

// The parts of a stored kiosk device that the QJ5 device and the first
// generation's QJ4 device share, field for field: the public address, the
// embedded licence, the reported status and the tags.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/document/date_time.h"
#include "common/fieldtable/field_table.h"

namespace kiosk_common {

struct PublicIP {
  std::string IP;
  document::DateTime Time;  // never set by an import, so written as the zero time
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

}  // namespace kiosk_common
