/*
 * Four plain structs and, for each one, a constexpr BackupFields overload that pairs its members
 * with their names in a fieldtable::Table. The std::type_identity parameter carries no data: it
 * lets overload resolution pick the table from the type alone, with no record at hand. Instance
 * holds the other three, as an optional list, an optional and a plain member, so its table refers
 * to types that have tables of their own. A member added to a struct stays out of its table until
 * a Field is added too.
 */
#pragma once

// Small backup records declared the way the product records declare theirs.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/fieldtable/field_table.h"

namespace sample {

struct Setting {
  std::string Path;
  std::string Data;
  // Lets whole lists of settings be compared with ==; the other three records declare no such
  // operator.
  bool operator==(const Setting&) const = default;
};

constexpr auto BackupFields(std::type_identity<Setting>) {
  using fieldtable::Field;
  return fieldtable::Table("Setting", Field("path", &Setting::Path), Field("data", &Setting::Data));
}

struct License {
  std::string DeploymentID;
  std::int64_t Expiration = 0;
  std::int32_t MaxDeviceCount = 0;
  // An absent list and an empty one are different values here.
  std::optional<std::vector<std::string>> LicensedEngines;
};

constexpr auto BackupFields(std::type_identity<License>) {
  using fieldtable::Field, fieldtable::kInt64;
  return fieldtable::Table("License",
                           Field("deploymentId", &License::DeploymentID),
                           Field("expiration", &License::Expiration, kInt64),
                           Field("maxDeviceCount", &License::MaxDeviceCount),
                           Field("licensedEngines", &License::LicensedEngines));
}

struct Proxy {
  std::string Address;
  std::int64_t Port = 0;
};

constexpr auto BackupFields(std::type_identity<Proxy>) {
  using fieldtable::Field, fieldtable::kInt;
  // Port is 64 bits wide like License::Expiration, but is tagged kInt where that one has kInt64.
  return fieldtable::Table("Proxy", Field("address", &Proxy::Address), Field("port", &Proxy::Port, kInt));
}

struct Instance {
  std::string ID;
  std::string DeploymentID;
  bool VpackEnabled = false;
  std::int64_t EnrolledAt = 0;
  std::int32_t StatusCode = 0;
  double Load = 0;
  std::optional<std::vector<Setting>> Settings;
  std::optional<License> LicenseInfo;
  std::optional<std::vector<std::string>> StatusMessages;
  Proxy HttpServer;
};

constexpr auto BackupFields(std::type_identity<Instance>) {
  using fieldtable::Field, fieldtable::kInt64;
  // The strings are independent of the C++ names: LicenseInfo is entered as "license".
  return fieldtable::Table("Instance",
                           Field("id", &Instance::ID),
                           Field("deploymentId", &Instance::DeploymentID),
                           Field("vpackEnabled", &Instance::VpackEnabled),
                           Field("enrolledAt", &Instance::EnrolledAt, kInt64),
                           Field("statusCode", &Instance::StatusCode),
                           Field("load", &Instance::Load),
                           Field("settings", &Instance::Settings),
                           Field("license", &Instance::LicenseInfo),
                           Field("statusMessages", &Instance::StatusMessages),
                           Field("httpServer", &Instance::HttpServer));
}

}  // namespace sample
