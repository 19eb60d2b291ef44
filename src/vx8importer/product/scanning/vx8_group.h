/*
 * Describes a backup group twice: as a plain record, and as a table that pairs each backup key
 * with the member holding its value. Generic code asks for the table by record type and reaches
 * the members through its member pointers. A new key therefore needs both a member and a table
 * row.
 */
#pragma once

// A scanning-service group as the backup's inventory holds it: one record of
// "group.json". Its `_id` is also the identifier of the group's policy.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/fieldtable/field_table.h"
#include "vx8importer/product/scanning/setting.h"

namespace scanning {

struct Vx8Group {
  // Kept as text, while `Vx10Group::ID` is an ObjectId, so a conversion has to parse it and handle
  // text that is no valid identifier.
  std::string ID;
  std::string Name;
  std::string Description;
  bool IsDefault = false;
  std::string ProductType;
  std::optional<std::vector<Setting>> Settings;
  std::string ProductVersion;
  std::string AccountID;  // replaced by the root account before any conversion
  std::int64_t LastUpdate = 0;
  std::string SettingsVersion;
  std::string VpackVersion;
  ConfigVersion Config;
  std::string PlatformGroup;
};

// The argument carries no data and only selects the overload. An unqualified call from another
// namespace finds it through the template argument's namespace, so it must stay beside `Vx8Group`.
constexpr auto BackupFields(std::type_identity<Vx8Group>) {
  using fieldtable::Field, fieldtable::kInt64;
  return fieldtable::Table("Vx8Group",
                           Field("_id", &Vx8Group::ID),
                           Field("name", &Vx8Group::Name),
                           Field("description", &Vx8Group::Description),
                           Field("isDefault", &Vx8Group::IsDefault),
                           Field("productType", &Vx8Group::ProductType),
                           Field("settings", &Vx8Group::Settings),
                           Field("productVersion", &Vx8Group::ProductVersion),
                           Field("accountId", &Vx8Group::AccountID),
                           Field("lastUpdate", &Vx8Group::LastUpdate, kInt64),
                           Field("settingsVersion", &Vx8Group::SettingsVersion),
                           Field("vpackVersion", &Vx8Group::VpackVersion),
                           Field("configVersion", &Vx8Group::Config),
                           Field("platformGroup", &Vx8Group::PlatformGroup));
}

}  // namespace scanning
