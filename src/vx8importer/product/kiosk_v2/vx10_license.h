#pragma once

// A QJ4 kiosk's licence as current targets store it: one document of
// `qj4_licenses` in `pmp_device`, whose `content` is the YAML text of the
// licence terms (LicenseContentYaml, written by license_content.h).

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "common/document/date_time.h"
#include "common/document/object_id.h"
#include "common/fieldtable/field_table.h"

namespace kiosk_v2 {

struct VX10License {
  std::optional<document::ObjectId> ID;
  std::string LicenseID;  // 24 lower-case hex digits of a fresh ObjectId, unrelated to `_id`
  std::string DeviceID;
  std::string AccountID;
  std::string Content;
  std::string SHA256;  // of Content's bytes, 64 lower-case hex digits
  std::string LicenseType;
  document::DateTime ExpiredAt;
  std::int64_t Version = 0;
  document::DateTime CreatedAt;
  document::DateTime UpdatedAt;
};

constexpr auto DocumentFields(std::type_identity<VX10License>) {
  using fieldtable::Field, fieldtable::kInt64, fieldtable::kOmitEmpty;
  return fieldtable::Table("VX10License",
                           Field("_id", &VX10License::ID, kOmitEmpty),
                           Field("licenseID", &VX10License::LicenseID),
                           Field("deviceID", &VX10License::DeviceID),
                           Field("accountID", &VX10License::AccountID),
                           Field("content", &VX10License::Content),
                           Field("sha256", &VX10License::SHA256),
                           Field("licenseType", &VX10License::LicenseType),
                           Field("expiredAt", &VX10License::ExpiredAt),
                           Field("version", &VX10License::Version, kInt64),
                           Field("createdAt", &VX10License::CreatedAt),
                           Field("updatedAt", &VX10License::UpdatedAt));
}

// The licence terms a QJ4 kiosk reads, as eight texts under YAML keys.
struct LicenseContentYaml {
  std::string ProductID;
  std::string ProductName;
  std::string LicensedTo;
  std::string LicensedEngines;  // joined with "," and no blank
  std::string Deployment;
  std::string Serial;
  std::string Expiration;  // MM/DD/YYYY of the UTC day
  std::string MaxAgentCount;
};

constexpr auto YamlFields(std::type_identity<LicenseContentYaml>) {
  using fieldtable::Field;
  return fieldtable::Table("LicenseContentYaml",
                           Field("product_id", &LicenseContentYaml::ProductID),
                           Field("product_name", &LicenseContentYaml::ProductName),
                           Field("licensed_to", &LicenseContentYaml::LicensedTo),
                           Field("licensed_engines", &LicenseContentYaml::LicensedEngines),
                           Field("deployment", &LicenseContentYaml::Deployment),
                           Field("serial", &LicenseContentYaml::Serial),
                           Field("expiration", &LicenseContentYaml::Expiration),
                           Field("max_agent_count", &LicenseContentYaml::MaxAgentCount));
}

}  // namespace kiosk_v2
