/*
 * Holds what the backup says about an instance, before any translation into the target's terms.
 * The record keeps identifiers as text and states in the backup's own vocabulary, and the table
 * below it binds each backup key to a member. Conversion to the stored form is a separate step,
 * which is why several members differ in type or wording from their counterparts in
 * `Vx10Instance`.
 */
#pragma once

// A scanning-service instance as the backup's inventory holds it: one record
// of "instance.json". Times are ms times, except the licence's expiry.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/fieldtable/field_table.h"
#include "vx8importer/product/scanning/license.h"
#include "vx8importer/product/scanning/setting.h"

namespace scanning {

struct Vx8Instance {
  std::string ID;
  std::string Name;
  std::string URL;
  // An absent list and an empty list are different values here. For a service whose variant sets
  // `instance_owns_policy`, the settings belong in the instance's own policy and not in the
  // instance document.
  std::optional<std::vector<Setting>> Settings;
  std::string SettingsStatus;
  std::string SettingsType;
  std::string SettingsVersion;
  std::string Version;
  bool VpackEnabled = false;
  std::string DeploymentID;
  std::string ProductType;
  // Lower-case backup wording such as "connected". StoredStatus matches it exactly, so a change of
  // letter case before the lookup would give empty text.
  std::string Status;
  std::string IP;
  std::int64_t EnrolledAt = 0;
  std::int64_t LastReported = 0;
  std::int64_t LastSeen = 0;
  std::string GroupID;
  std::string AccountID;  // replaced by the root account before any conversion
  bool IsReported = false;
  std::string APIKey;  // the instance's access key: read, never used, never shown
  std::string VpackVersion;
  bool IsApplied = false;
  // The stored instance holds text instead: StoredHealthStatus turns 501 into "MINOR_ISSUES", and
  // ServiceHealthCode turns that into the text "501" for the platform service. A code missing from
  // the first table gives empty text, not an error.
  std::int32_t StatusCode = 0;
  ConfigVersion Config;
  bool IsOutdatedConfig = false;
  std::string Platform;
  bool IsCustomizedFromInstance = false;
  // Test this before use, since dereferencing an empty optional is undefined behaviour.
  std::optional<License> LicenseInfo;
  std::optional<std::vector<std::string>> StatusMessages;
};

constexpr auto BackupFields(std::type_identity<Vx8Instance>) {
  using fieldtable::Field, fieldtable::kInt64;
  // The identifier's key is `id` here, but `_id` in the group's table and in the stored
  // instance's, so rows can't be copied between the tables unchecked.
  return fieldtable::Table("Vx8Instance",
                           Field("id", &Vx8Instance::ID),
                           Field("name", &Vx8Instance::Name),
                           Field("url", &Vx8Instance::URL),
                           Field("settings", &Vx8Instance::Settings),
                           Field("settingsStatus", &Vx8Instance::SettingsStatus),
                           Field("settingsType", &Vx8Instance::SettingsType),
                           Field("settingsVersion", &Vx8Instance::SettingsVersion),
                           Field("version", &Vx8Instance::Version),
                           Field("vpackEnabled", &Vx8Instance::VpackEnabled),
                           Field("deploymentId", &Vx8Instance::DeploymentID),
                           Field("productType", &Vx8Instance::ProductType),
                           Field("status", &Vx8Instance::Status),
                           Field("ip", &Vx8Instance::IP),
                           Field("enrolledAt", &Vx8Instance::EnrolledAt, kInt64),
                           Field("lastReported", &Vx8Instance::LastReported, kInt64),
                           Field("lastSeen", &Vx8Instance::LastSeen, kInt64),
                           Field("groupId", &Vx8Instance::GroupID),
                           Field("accountId", &Vx8Instance::AccountID),
                           Field("isReported", &Vx8Instance::IsReported),
                           Field("apiKey", &Vx8Instance::APIKey),
                           Field("vpackVersion", &Vx8Instance::VpackVersion),
                           Field("isApplied", &Vx8Instance::IsApplied),
                           Field("statusCode", &Vx8Instance::StatusCode),
                           Field("configVersion", &Vx8Instance::Config),
                           Field("isOutdatedConfig", &Vx8Instance::IsOutdatedConfig),
                           Field("platform", &Vx8Instance::Platform),
                           Field("isCustomizedFromInstance", &Vx8Instance::IsCustomizedFromInstance),
                           Field("license", &Vx8Instance::LicenseInfo),
                           Field("statusMessages", &Vx8Instance::StatusMessages));
}

}  // namespace scanning
