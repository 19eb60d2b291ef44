#pragma once

// A scanning-service group as the target stores it: one document of the
// collection `group`, written through a fixed key list (group_repository.h).

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "common/document/object_id.h"
#include "common/fieldtable/field_table.h"

namespace scanning {

struct Vx10Group {
  std::optional<document::ObjectId> ID;
  std::string AccountID;
  std::string Name;
  std::string Description;
  bool IsDefault = false;
  std::int64_t LastUpdate = 0;  // ms time
  // The group's policy: its own `_id` when it has settings, else all zero.
  std::optional<document::ObjectId> PolicyID;
};

constexpr auto DocumentFields(std::type_identity<Vx10Group>) {
  using fieldtable::Field, fieldtable::kInt64;
  return fieldtable::Table("Vx10Group",
                           Field("_id", &Vx10Group::ID),
                           Field("accountId", &Vx10Group::AccountID),
                           Field("name", &Vx10Group::Name),
                           Field("description", &Vx10Group::Description),
                           Field("isDefault", &Vx10Group::IsDefault),
                           Field("lastUpdate", &Vx10Group::LastUpdate, kInt64),
                           Field("policyId", &Vx10Group::PolicyID));
}

}  // namespace scanning
