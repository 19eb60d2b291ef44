#pragma once

// A QJ5 kiosk group as the target stores it: one document of `groups` in
// `pmp_device`. Older targets keep the groups of both models in this one
// form. Inserted whole; `_id` is left to the store.

#include <optional>
#include <string>
#include <type_traits>

#include "common/document/date_time.h"
#include "common/document/object_id.h"
#include "common/fieldtable/field_table.h"

namespace kiosk_common {

struct VX10QJ5Group {
  std::optional<document::ObjectId> ID;
  document::DateTime CreatedAt;
  document::DateTime UpdatedAt;
  std::string GroupId;
  std::string Name;
  std::string Desc;
  std::string AccountId;
  std::string ProductType;
  std::string PolicyId;  // empty for a group without settings
  bool IsDefault = false;
};

constexpr auto DocumentFields(std::type_identity<VX10QJ5Group>) {
  using fieldtable::Field, fieldtable::kOmitEmpty;
  return fieldtable::Table("VX10QJ5Group",
                           Field("_id", &VX10QJ5Group::ID, kOmitEmpty),
                           Field("createdAt", &VX10QJ5Group::CreatedAt),
                           Field("updatedAt", &VX10QJ5Group::UpdatedAt),
                           Field("groupId", &VX10QJ5Group::GroupId),
                           Field("name", &VX10QJ5Group::Name),
                           Field("desc", &VX10QJ5Group::Desc),
                           Field("accountId", &VX10QJ5Group::AccountId),
                           Field("productType", &VX10QJ5Group::ProductType),
                           Field("policyId", &VX10QJ5Group::PolicyId),
                           Field("isDefault", &VX10QJ5Group::IsDefault));
}

}  // namespace kiosk_common
