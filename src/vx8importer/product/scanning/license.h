#pragma once

// A scanning-service instance's licence: read from the backup instance's
// `license` object and stored in the collection `license`. The backup names
// only the licence's terms; the owner keys (`_id`, `accountId`, `instanceId`,
// `isUsing`) exist in the stored document alone.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/document/object_id.h"
#include "common/fieldtable/field_table.h"

namespace scanning {

struct License {
  std::optional<document::ObjectId> ID;
  std::string AccountID;
  std::optional<document::ObjectId> InstanceID;
  std::string DeploymentID;
  std::int64_t Expiration = 0;  // seconds since 1970-01-01T00:00:00Z
  std::string LicenseType;
  std::string ProductName;
  std::optional<std::vector<std::string>> LicensedEngines;
  std::string ProductID;
  std::int32_t MaxDeviceCount = 0;
  bool IsUsing = false;
};

// The licence object of a backup instance. Its `deploymentId` is read (a
// wrong type fails the record) but the instance's own is the one kept.
constexpr auto BackupFields(std::type_identity<License>) {
  using fieldtable::Field, fieldtable::kInt64;
  return fieldtable::Table("License",
                           Field("deploymentId", &License::DeploymentID),
                           Field("expiration", &License::Expiration, kInt64),
                           Field("licenseType", &License::LicenseType),
                           Field("productName", &License::ProductName),
                           Field("licensedEngines", &License::LicensedEngines),
                           Field("productId", &License::ProductID),
                           Field("maxDeviceCount", &License::MaxDeviceCount));
}

constexpr auto DocumentFields(std::type_identity<License>) {
  using fieldtable::Field, fieldtable::kInt64;
  return fieldtable::Table("License",
                           Field("_id", &License::ID),
                           Field("accountId", &License::AccountID),
                           Field("instanceId", &License::InstanceID),
                           Field("deploymentId", &License::DeploymentID),
                           Field("expiration", &License::Expiration, kInt64),
                           Field("licenseType", &License::LicenseType),
                           Field("productName", &License::ProductName),
                           Field("licensedEngines", &License::LicensedEngines),
                           Field("productId", &License::ProductID),
                           Field("maxDeviceCount", &License::MaxDeviceCount),
                           Field("isUsing", &License::IsUsing));
}

}  // namespace scanning
