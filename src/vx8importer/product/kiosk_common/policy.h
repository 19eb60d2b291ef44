#pragma once

// The kiosk policy documents of `pmp_device`: a policy (`policies`), its
// decoded configurations (`policy_configurations`, QJ5 kiosks, and every
// kiosk on targets older than 10.0.2508), and the undecoded configurations of
// QJ4 kiosks (`qj4_vpacks`), owned by a QJ4 group's policy or by the device.
// The store assigns every `_id`.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "common/document/date_time.h"
#include "common/document/object_id.h"
#include "common/fieldtable/field_table.h"

namespace kiosk_common {

inline constexpr const char* kPolicyDatabase = "pmp_device";
inline constexpr const char* kPoliciesCollection = "policies";
inline constexpr const char* kPolicyConfigurationsCollection = "policy_configurations";
inline constexpr const char* kQJ4PolicyConfigurationsCollection = "qj4_vpacks";

// `type` of a policy.
inline constexpr const char* kGroupPolicyType = "Group";
inline constexpr const char* kInstancePolicyType = "Instance";

struct Policy {
  std::optional<document::ObjectId> ID;
  std::string PolicyID;  // a random version-4 UUID, lower case
  std::string PolicyName;
  std::string Description;
  std::string VpackVersion;
  std::string AccountID;
  bool IsDefault = false;
  std::int64_t CreatedAt = 0;     // ms time
  std::int64_t LastModified = 0;  // ms time
  std::string Type;
  std::string KioskOS;  // "windows", "linux" or empty
};

constexpr auto DocumentFields(std::type_identity<Policy>) {
  using fieldtable::Field, fieldtable::kInt64, fieldtable::kOmitEmpty;
  return fieldtable::Table("Policy",
                           Field("_id", &Policy::ID, kOmitEmpty),
                           Field("policyId", &Policy::PolicyID),
                           Field("policyName", &Policy::PolicyName),
                           Field("description", &Policy::Description),
                           Field("vpackVersion", &Policy::VpackVersion),
                           Field("accountId", &Policy::AccountID),
                           Field("isDefault", &Policy::IsDefault),
                           Field("createdAt", &Policy::CreatedAt, kInt64),
                           Field("lastModified", &Policy::LastModified, kInt64),
                           Field("type", &Policy::Type),
                           Field("kioskOS", &Policy::KioskOS));
}

// One setting of a policy, its data decoded: an object, an array of objects
// or null.
struct QJ5PolicyConfiguration {
  std::optional<document::ObjectId> ID;
  std::string PolicyID;
  nlohmann::json Config;
  std::string AccountID;
  std::string PathID;
};

// The first generation's name for the same document.
using PolicyConfiguration = QJ5PolicyConfiguration;

constexpr auto DocumentFields(std::type_identity<QJ5PolicyConfiguration>) {
  using fieldtable::Field, fieldtable::kOmitEmpty;
  return fieldtable::Table("QJ5PolicyConfiguration",
                           Field("_id", &QJ5PolicyConfiguration::ID, kOmitEmpty),
                           Field("policyId", &QJ5PolicyConfiguration::PolicyID),
                           Field("config", &QJ5PolicyConfiguration::Config),
                           Field("accountId", &QJ5PolicyConfiguration::AccountID),
                           Field("pathId", &QJ5PolicyConfiguration::PathID));
}

// One setting of a QJ4 group policy or QJ4 device, its data kept as the
// backup holds it. The agent fills the times and the status once it has
// applied the setting.
struct QJ4PolicyConfiguration {
  std::optional<document::ObjectId> ID;
  std::string OwnerID;    // the group policy's `policyId`, or the device identifier
  std::string OwnerType;  // "policy" or "device"
  std::string VpackVersion;
  std::string PathID;
  std::string Data;
  std::string SHA256;
  document::DateTime AppliedByAgentAt;
  document::DateTime AppliedByAdminAt;
  document::DateTime FetchedByAgentAt;
  std::string AppliedStatus;
};

constexpr auto DocumentFields(std::type_identity<QJ4PolicyConfiguration>) {
  using fieldtable::Field, fieldtable::kOmitEmpty;
  return fieldtable::Table("QJ4PolicyConfiguration",
                           Field("_id", &QJ4PolicyConfiguration::ID, kOmitEmpty),
                           Field("ownerID", &QJ4PolicyConfiguration::OwnerID),
                           Field("ownerType", &QJ4PolicyConfiguration::OwnerType),
                           Field("vpackVersion", &QJ4PolicyConfiguration::VpackVersion),
                           Field("pathID", &QJ4PolicyConfiguration::PathID),
                           Field("data", &QJ4PolicyConfiguration::Data),
                           Field("sha256", &QJ4PolicyConfiguration::SHA256),
                           Field("appliedByAgentAt", &QJ4PolicyConfiguration::AppliedByAgentAt, kOmitEmpty),
                           Field("appliedByAdminAt", &QJ4PolicyConfiguration::AppliedByAdminAt, kOmitEmpty),
                           Field("fetchedByAgentAt", &QJ4PolicyConfiguration::FetchedByAgentAt, kOmitEmpty),
                           Field("appliedStatus", &QJ4PolicyConfiguration::AppliedStatus, kOmitEmpty));
}

}  // namespace kiosk_common
