#pragma once

// A scanning-service instance as the target stores it: one document of the
// collection `instance`. The importer writes it through a fixed key list
// (instance_repository.h) and reads it back by these keys, a Core instance by
// Core's own; stored keys that the record lacks are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/document/object_id.h"
#include "common/fieldtable/field_table.h"
#include "vx8importer/product/scanning/setting.h"

namespace scanning {

// What an ICAP instance reports of its host. Never written by the importer,
// only read back when a stored document holds it.
struct HardwareInfo {
  std::int64_t DiskUsageMb = 0;
  std::int64_t DiskTotalSpaceMb = 0;
  std::int64_t ScanQueue = 0;
  std::int64_t TotalScanQueue = 0;
};

struct Vx10Instance {
  std::optional<document::ObjectId> ID;
  std::string AccountID;
  std::string DeploymentID;
  std::string Name;
  std::optional<document::ObjectId> LicenseID;
  std::optional<document::ObjectId> GroupID;
  std::string URL;
  std::string Version;
  std::string Status;
  std::int64_t EnrolledAt = 0;
  std::int64_t LastSeen = 0;
  std::int64_t LastReported = 0;
  std::string VpackVersion;
  bool VpackEnabled = false;
  std::string PolicyVpackVersion;
  std::string HealthStatus;
  std::string Platform;
  std::optional<std::vector<Setting>> Settings;
  bool InheritFromPolicy = false;
  std::string RemoteIP;
  std::int64_t LastSyncSettings = 0;
  bool VpackReceived = false;
  std::optional<std::vector<std::string>> StatusMessages;
  // Only services whose instances own a policy (ICAP) set and write these.
  std::optional<document::ObjectId> PolicyID;
  HardwareInfo Hardware;
};

constexpr auto DocumentFields(std::type_identity<HardwareInfo>) {
  using fieldtable::Field, fieldtable::kInt64;
  return fieldtable::Table("HardwareInfo",
                           Field("diskUsageMb", &HardwareInfo::DiskUsageMb, kInt64),
                           Field("diskTotalSpaceMb", &HardwareInfo::DiskTotalSpaceMb, kInt64),
                           Field("scanQueue", &HardwareInfo::ScanQueue, kInt64),
                           Field("totalScanQueue", &HardwareInfo::TotalScanQueue, kInt64));
}

// A Core instance as read back: Core's instances hold no policy and report
// no hardware, so a stored Core document is read without those keys, whatever
// they hold there.
struct Vx10CoreInstance : Vx10Instance {};

namespace detail {

// The keys every scanning service's instance holds, then `service_fields`.
template <typename R, typename... Fs>
consteval auto InstanceTable(std::string_view name, Fs... service_fields) {
  using fieldtable::Field, fieldtable::FieldOf, fieldtable::kInt64;
  using I = Vx10Instance;
  return fieldtable::Table(name,
                           FieldOf<R>(Field("_id", &I::ID)),
                           FieldOf<R>(Field("accountId", &I::AccountID)),
                           FieldOf<R>(Field("deploymentId", &I::DeploymentID)),
                           FieldOf<R>(Field("name", &I::Name)),
                           FieldOf<R>(Field("licenseId", &I::LicenseID)),
                           FieldOf<R>(Field("groupId", &I::GroupID)),
                           FieldOf<R>(Field("url", &I::URL)),
                           FieldOf<R>(Field("version", &I::Version)),
                           FieldOf<R>(Field("status", &I::Status)),
                           FieldOf<R>(Field("enrolledAt", &I::EnrolledAt, kInt64)),
                           FieldOf<R>(Field("lastSeen", &I::LastSeen, kInt64)),
                           FieldOf<R>(Field("lastReported", &I::LastReported, kInt64)),
                           FieldOf<R>(Field("vpackVersion", &I::VpackVersion)),
                           FieldOf<R>(Field("vpackEnabled", &I::VpackEnabled)),
                           FieldOf<R>(Field("policyVpackVersion", &I::PolicyVpackVersion)),
                           FieldOf<R>(Field("healthStatus", &I::HealthStatus)),
                           FieldOf<R>(Field("platform", &I::Platform)),
                           FieldOf<R>(Field("settings", &I::Settings)),
                           FieldOf<R>(Field("inheritFromPolicy", &I::InheritFromPolicy)),
                           FieldOf<R>(Field("remoteIp", &I::RemoteIP)),
                           FieldOf<R>(Field("lastSyncSettings", &I::LastSyncSettings, kInt64)),
                           FieldOf<R>(Field("vpackReceived", &I::VpackReceived)),
                           FieldOf<R>(Field("statusMessages", &I::StatusMessages)),
                           FieldOf<R>(service_fields)...);
}

}  // namespace detail

constexpr auto DocumentFields(std::type_identity<Vx10Instance>) {
  using fieldtable::Field;
  return detail::InstanceTable<Vx10Instance>("Vx10Instance", Field("policyId", &Vx10Instance::PolicyID),
                                             Field("hardwareInfo", &Vx10Instance::Hardware));
}

constexpr auto DocumentFields(std::type_identity<Vx10CoreInstance>) {
  return detail::InstanceTable<Vx10CoreInstance>("Vx10Instance");
}

}  // namespace scanning
