#pragma once

// A scanning-service setting, carried unchanged from the backup into the
// target, and the configuration version that backup records carry unused.

#include <cstdint>
#include <string>
#include <type_traits>

#include "common/fieldtable/field_table.h"

namespace scanning {

struct Setting {
  std::string Path;
  std::string Data;
  std::string Sha256;
};

// Read from the backup and never used; kept so that a wrong type still fails
// the record, as the backup's own reader does.
struct ConfigVersion {
  std::int32_t Major = 0;
  std::int32_t Minor = 0;
  std::int32_t Revision = 0;
};

// The same keys in the backup and in stored documents, where all three are
// always written.
constexpr auto SettingFields() {
  using fieldtable::Field;
  return fieldtable::Table("Setting", Field("path", &Setting::Path), Field("data", &Setting::Data),
                           Field("sha256", &Setting::Sha256));
}
constexpr auto BackupFields(std::type_identity<Setting>) { return SettingFields(); }
constexpr auto DocumentFields(std::type_identity<Setting>) { return SettingFields(); }

constexpr auto BackupFields(std::type_identity<ConfigVersion>) {
  using fieldtable::Field;
  return fieldtable::Table("ConfigVersion", Field("major", &ConfigVersion::Major),
                           Field("minor", &ConfigVersion::Minor), Field("revision", &ConfigVersion::Revision));
}

}  // namespace scanning
