#pragma once

// A scanning-service instance as the target stores it: one document of the
// collection `instance`. The importer writes it through a fixed key list
// (instance_repository.h) and reads it back by these keys; stored keys that
// the record lacks are ignored.

#include <cstdint>
#include <optional>
#include <string>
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

constexpr auto DocumentFields(std::type_identity<Vx10Instance>) {
  using fieldtable::Field, fieldtable::kInt64;
  return fieldtable::Table("Vx10Instance",
                           Field("_id", &Vx10Instance::ID),
                           Field("accountId", &Vx10Instance::AccountID),
                           Field("deploymentId", &Vx10Instance::DeploymentID),
                           Field("name", &Vx10Instance::Name),
                           Field("licenseId", &Vx10Instance::LicenseID),
                           Field("groupId", &Vx10Instance::GroupID),
                           Field("url", &Vx10Instance::URL),
                           Field("version", &Vx10Instance::Version),
                           Field("status", &Vx10Instance::Status),
                           Field("enrolledAt", &Vx10Instance::EnrolledAt, kInt64),
                           Field("lastSeen", &Vx10Instance::LastSeen, kInt64),
                           Field("lastReported", &Vx10Instance::LastReported, kInt64),
                           Field("vpackVersion", &Vx10Instance::VpackVersion),
                           Field("vpackEnabled", &Vx10Instance::VpackEnabled),
                           Field("policyVpackVersion", &Vx10Instance::PolicyVpackVersion),
                           Field("healthStatus", &Vx10Instance::HealthStatus),
                           Field("platform", &Vx10Instance::Platform),
                           Field("settings", &Vx10Instance::Settings),
                           Field("inheritFromPolicy", &Vx10Instance::InheritFromPolicy),
                           Field("remoteIp", &Vx10Instance::RemoteIP),
                           Field("lastSyncSettings", &Vx10Instance::LastSyncSettings, kInt64),
                           Field("vpackReceived", &Vx10Instance::VpackReceived),
                           Field("statusMessages", &Vx10Instance::StatusMessages),
                           Field("policyId", &Vx10Instance::PolicyID),
                           Field("hardwareInfo", &Vx10Instance::Hardware));
}

}  // namespace scanning
