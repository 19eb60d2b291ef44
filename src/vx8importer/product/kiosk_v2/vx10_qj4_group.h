#pragma once

// A QJ4 kiosk group as current targets store it: one document of
// `qj4_groups` in `pmp_device`. Inserted whole; `_id` is left to the store.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "common/document/date_time.h"
#include "common/document/object_id.h"
#include "common/fieldtable/field_table.h"

namespace kiosk_v2 {

struct VX10QJ4Group {
  std::optional<document::ObjectId> ID;
  std::string GroupId;
  std::string Name;
  std::string Desc;
  std::string AccountId;
  std::string PolicyId;  // empty for a group without settings
  bool IsDefault = false;
  document::DateTime UpdatedAt;
  document::DateTime CreatedAt;
  std::int64_t Version = 0;
};

constexpr auto DocumentFields(std::type_identity<VX10QJ4Group>) {
  using fieldtable::Field, fieldtable::kInt64, fieldtable::kOmitEmpty;
  return fieldtable::Table("VX10QJ4Group",
                           Field("_id", &VX10QJ4Group::ID, kOmitEmpty),
                           Field("groupId", &VX10QJ4Group::GroupId),
                           Field("name", &VX10QJ4Group::Name),
                           Field("desc", &VX10QJ4Group::Desc),
                           Field("accountId", &VX10QJ4Group::AccountId),
                           Field("policyId", &VX10QJ4Group::PolicyId),
                           Field("isDefault", &VX10QJ4Group::IsDefault),
                           Field("updatedAt", &VX10QJ4Group::UpdatedAt),
                           Field("createdAt", &VX10QJ4Group::CreatedAt),
                           Field("version", &VX10QJ4Group::Version, kInt64));
}

}  // namespace kiosk_v2
