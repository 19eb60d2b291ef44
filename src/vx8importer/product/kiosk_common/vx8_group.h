#pragma once

// A kiosk group of either model as the backup's inventory holds it: one
// record of "group.json" whose `productType` is "KIOSK" or "QJ5".

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/fieldtable/field_table.h"
#include "vx8importer/product/kiosk_common/vx8_kiosk.h"

namespace kiosk_common {

struct VX8Group {
  std::string ID;  // the group identifier
  std::string Name;
  std::string Description;
  bool IsDefault = false;  // not used: imported groups are never default
  std::string ProductType;
  std::optional<std::vector<VX8KioskSetting>> Settings;
  std::string ProductVersion;  // vpack version of the group policy
  std::string AccountID;       // not used
  std::int64_t LastUpdate = 0;  // ms time
  std::string SettingsVersion;  // not used
  std::string VpackVersion;     // not used
  VX8KioskConfigVersion ConfigVersion;  // not used
};

constexpr auto BackupFields(std::type_identity<VX8Group>) {
  using fieldtable::Field, fieldtable::kInt64;
  return fieldtable::Table("VX8Group",
                           Field("_id", &VX8Group::ID),
                           Field("name", &VX8Group::Name),
                           Field("description", &VX8Group::Description),
                           Field("isDefault", &VX8Group::IsDefault),
                           Field("productType", &VX8Group::ProductType),
                           Field("settings", &VX8Group::Settings),
                           Field("productVersion", &VX8Group::ProductVersion),
                           Field("accountId", &VX8Group::AccountID),
                           Field("lastUpdate", &VX8Group::LastUpdate, kInt64),
                           Field("settingsVersion", &VX8Group::SettingsVersion),
                           Field("vpackVersion", &VX8Group::VpackVersion),
                           Field("configVersion", &VX8Group::ConfigVersion));
}

}  // namespace kiosk_common
