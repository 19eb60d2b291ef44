#pragma once

// The documents of the collection `policy`: the policy of a group that has
// settings (its `_id` is the group's), and, for services whose instances own
// a policy, the policy that holds one instance's settings (its `_id` is the
// instance's). Both are written only through key lists (policy_repository.h);
// the group policy's list depends on the service.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/document/object_id.h"
#include "common/fieldtable/field_table.h"
#include "vx8importer/product/scanning/setting.h"

namespace scanning {

struct GroupPolicy {
  std::optional<document::ObjectId> ID;
  std::string Name;
  std::string Description;
  std::string AccountID;
  std::string VpackVersion;
  std::string Platform;
  std::string FromInstanceGroupName;
  std::optional<document::ObjectId> FromInstanceID;
  // The group's last update, under the key the service reads.
  std::int64_t LastUpdate = 0;
  std::int64_t LastUpdated = 0;
  std::int64_t CreatedAt = 0;
  std::vector<std::string> GroupIDs;
  std::optional<std::vector<Setting>> Settings;
  bool IsDefault = false;
};

constexpr auto DocumentFields(std::type_identity<GroupPolicy>) {
  using fieldtable::Field, fieldtable::kInt64;
  return fieldtable::Table("GroupPolicy",
                           Field("_id", &GroupPolicy::ID),
                           Field("name", &GroupPolicy::Name),
                           Field("description", &GroupPolicy::Description),
                           Field("accountId", &GroupPolicy::AccountID),
                           Field("vpackVersion", &GroupPolicy::VpackVersion),
                           Field("platform", &GroupPolicy::Platform),
                           Field("fromInstanceGroupName", &GroupPolicy::FromInstanceGroupName),
                           Field("fromInstanceId", &GroupPolicy::FromInstanceID),
                           Field("lastUpdate", &GroupPolicy::LastUpdate, kInt64),
                           Field("lastUpdated", &GroupPolicy::LastUpdated, kInt64),
                           Field("createdAt", &GroupPolicy::CreatedAt, kInt64),
                           Field("groupIds", &GroupPolicy::GroupIDs),
                           Field("settings", &GroupPolicy::Settings),
                           Field("isDefault", &GroupPolicy::IsDefault));
}

struct InstancePolicy {
  std::optional<document::ObjectId> ID;
  std::string AccountID;
  std::optional<std::vector<Setting>> Settings;
};

constexpr auto DocumentFields(std::type_identity<InstancePolicy>) {
  using fieldtable::Field;
  return fieldtable::Table("InstancePolicy",
                           Field("_id", &InstancePolicy::ID),
                           Field("accountId", &InstancePolicy::AccountID),
                           Field("settings", &InstancePolicy::Settings));
}

}  // namespace scanning
