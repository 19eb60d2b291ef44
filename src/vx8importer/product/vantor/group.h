#pragma once

// A group in the platform-wide inventory ("groups" of "vantor_console").
// Inserted whole, `_id` left out when absent and `account_id` when empty;
// upserted through a fixed key list (group_repository.h).

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "common/document/object_id.h"
#include "common/fieldtable/field_table.h"

namespace vantor {

struct Group {
  std::optional<document::ObjectId> ID;
  std::string AccountID;
  std::string GroupID;
  std::string GroupName;
  bool IsDefault = false;
  std::string Description;
  std::string ProductType;
  std::string PolicyID;
  std::int64_t LastUpdated = 0;  // ms time
};

constexpr auto DocumentFields(std::type_identity<Group>) {
  using fieldtable::Field, fieldtable::kInt64, fieldtable::kOmitEmpty;
  return fieldtable::Table("Group",
                           Field("_id", &Group::ID, kOmitEmpty),
                           Field("account_id", &Group::AccountID, kOmitEmpty),
                           Field("groupID", &Group::GroupID),
                           Field("groupName", &Group::GroupName),
                           Field("isDefault", &Group::IsDefault),
                           Field("description", &Group::Description),
                           Field("productType", &Group::ProductType),
                           Field("policyID", &Group::PolicyID),
                           Field("lastUpdated", &Group::LastUpdated, kInt64));
}

}  // namespace vantor
